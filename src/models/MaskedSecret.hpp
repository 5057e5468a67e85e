#pragma once

#include <string_view>

#include "platform/SecretStore.hpp"

namespace tarnwick {

// A secret the program keeps for later use (the key text of a pool's
// connections, each opened when first needed), held not as its bytes but
// XOR-ed with a random pad of its own length: between uses neither the key nor
// its text is in the process's memory, only in SQLCipher's own buffers.
class MaskedSecret {
public:
    explicit MaskedSecret(std::string_view secret);
    MaskedSecret(const MaskedSecret&) = delete;
    MaskedSecret& operator=(const MaskedSecret&) = delete;

    // The secret again, in memory that is wiped when it goes: keep it no
    // longer than its use.
    SecretText reveal() const;

private:
    SecretBytes pad_;
    SecretBytes masked_;
};

}  // namespace tarnwick
