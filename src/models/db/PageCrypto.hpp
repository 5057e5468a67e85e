#pragma once

namespace tarnwick::page_crypto {

// The encrypted database authenticates and deciphers every page it reads
// through its crypto provider. The stock OpenSSL provider looks its HMAC and
// AES up anew for every page, and those lookups take OpenSSL's global
// method-store lock: a dozen readers reading at once spend more time there
// than in the cipher. `install` keeps the stock provider but for those two
// calls, which it answers with algorithms looked up once. The pages are the
// same bytes either way.
//
// It installs only on a library whose provider table it recognises (the 4.6
// series), and only once its own answers match the stock provider's on test
// vectors; otherwise the stock provider stays. Call it before any database is
// keyed: each connection copies the provider when it is keyed. Once per
// process; whether the replacement is in place.
bool install();

}  // namespace tarnwick::page_crypto
