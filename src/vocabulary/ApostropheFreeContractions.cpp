#include "vocabulary/ApostropheFreeContractions.hpp"

namespace tarnwick {

const std::unordered_set<std::string>& apostropheFreeContractions() {
    static const std::unordered_set<std::string> set = {
        "dont",   "doesnt", "didnt", "cant",   "couldnt", "shouldnt", "wouldnt", "wont",   "wasnt",
        "werent", "isnt",   "arent", "hasnt",  "havent",  "hadnt",    "thats",   "whats",  "heres",
        "theres", "wheres", "hows",  "lets",   "whos",    "im",       "ive",     "ill",    "id",
        "youre",  "youve",  "youll", "youd",   "hes",     "shes",     "its",     "were",   "weve",
        "well",   "wed",    "theyre", "theyve", "theyll", "theyd",    "aint",    "oclock"};
    return set;
}

}  // namespace tarnwick
