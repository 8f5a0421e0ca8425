/*
 * Loads a simulated social network from a JSON file, then answers queries and takes changes in
 * memory. The constructor does the whole load and throws when people, friendships or the simulator
 * entry do not fit together. From then on people, friendships and pages stay as loaded and are
 * read without the mutex, while players, likes, tokens, sessions, scores and the record are
 * touched only under it. A login issues a token for check() and exchange() to look up, and marks
 * its person as playing. Expiry is judged against now(), so moving the clock offset can expire
 * tokens or revive them.
 */
#include "devnet/world.hpp"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <limits>
#include <random>
#include <stdexcept>

namespace devnet {

namespace {

// An absent optional key gives an empty string, so callers cannot tell it from an empty text. A
// key that is present with another type throws even when optional.
std::string text(const nlohmann::json& object, const char* key, const std::string& where, bool required = true) {
    const auto it = object.find(key);
    if (it == object.end()) {
        if (required) throw std::runtime_error(where + ": \"" + key + "\" is missing");
        return {};
    }
    if (!it->is_string()) throw std::runtime_error(where + ": \"" + key + "\" must be a text");
    return it->get<std::string>();
}

// Ids stay text and are compared as such: "7" and "007" are two different people.
bool numericId(const std::string& id) {
    return !id.empty() && id.size() <= 20 && id.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

// Runs over the longer length with no early exit, OR-ing every byte difference into `diff`, where
// a set bit is never cleared. "abc" against "abd" ends with 0x63 ^ 0x64 = 0x07, so not equal. The
// shorter text is padded with zero bytes, which is why unequal sizes must start `diff` at 1:
// otherwise a text would match itself plus a trailing zero byte.
bool sameSecret(const std::string& a, const std::string& b) {
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    const size_t n = std::max(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        diff |= static_cast<unsigned char>(x ^ y);
    }
    return diff == 0;
}

World::World(const std::filesystem::path& file, AppSettings app) : app_(std::move(app)) {
    const std::string name = file.string();
    std::ifstream in(file);
    if (!in) throw std::runtime_error(name + ": cannot be read");
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(in);
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error(name + ": not JSON (" + e.what() + ")");
    }
    if (!doc.is_object()) throw std::runtime_error(name + ": must hold an object");

    const auto players = doc.find("players");
    if (players == doc.end() || !players->is_array() || players->empty()) {
        throw std::runtime_error(name + ": \"players\" must be a list of people");
    }
    for (size_t i = 0; i < players->size(); ++i) {
        const auto& p = (*players)[i];
        const std::string where = name + ": players[" + std::to_string(i) + "]";
        if (!p.is_object()) throw std::runtime_error(where + " must be an object");
        Person person{text(p, "id", where), text(p, "first_name", where), text(p, "last_name", where, false), {}};
        if (!numericId(person.id)) throw std::runtime_error(where + ": \"id\" must be digits");
        if (byId_.count(person.id)) throw std::runtime_error(where + ": the id " + person.id + " is there twice");
        const std::string colour = text(p, "colour", where, false);
        if (!parseColour(colour.empty() ? "lilac" : colour, person.colour)) {
            throw std::runtime_error(where + ": \"colour\" must be tangerine, bubblegum, sky, lime, lilac or #rrggbb");
        }
        // The size before the push is the index this person is about to get. people_ must never be
        // reordered or shrunk, since byId_ holds positions in it.
        byId_[person.id] = people_.size();
        people_.push_back(std::move(person));
        // `person` has been moved from by now, so the id is read from the stored copy.
        if (p.value("plays", false)) playing_.insert(people_.back().id);
    }
    if (const auto fs = doc.find("friendships"); fs != doc.end()) {
        if (!fs->is_array()) throw std::runtime_error(name + ": \"friendships\" must be a list of id pairs");
        for (size_t i = 0; i < fs->size(); ++i) {
            const auto& pair = (*fs)[i];
            const std::string where = name + ": friendships[" + std::to_string(i) + "]";
            if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
                throw std::runtime_error(where + " must be a pair of ids");
            }
            const std::string a = pair[0], b = pair[1];
            if (!byId_.count(a) || !byId_.count(b) || a == b) {
                throw std::runtime_error(where + " must name two different people of \"players\"");
            }
            // Stored in both directions, so a pair listed once makes each a friend of the other.
            // The sets absorb a pair that is repeated or reversed.
            friends_[a].insert(b);
            friends_[b].insert(a);
        }
    }
    const auto pages = doc.value("pages", nlohmann::json::object());
    // Ids come from the settings, names and texts from the file. A role the file leaves out
    // becomes an empty object, whose missing name throws, even when the settings have no id for
    // that role. With an id absent the page is checked but not kept.
    for (const auto& [role, id] : {std::pair{std::string("game"), app_.gamePageId}, {"maker", app_.makerPageId}}) {
        const auto p = pages.value(role, nlohmann::json::object());
        const std::string where = name + ": pages." + role;
        Page page{id, role, p.is_object() ? text(p, "name", where) : "", p.is_object() ? text(p, "about", where, false) : ""};
        if (!id.empty()) pages_.push_back(std::move(page));
    }
    const auto promoted = doc.value("promoted", nlohmann::json::object());
    if (promoted.is_object()) {
        promotedName_ = text(promoted, "name", name + ": promoted", false);
        promotedAbout_ = text(promoted, "about", name + ": promoted", false);
    }
    if (promotedName_.empty()) promotedName_ = "A new game";
    // The simulator's preset token is someone's for good: the desktop simulator logs in with it.
    simulatorPerson_ = doc.contains("simulator") && doc["simulator"].is_string() ? doc["simulator"].get<std::string>()
                                                                                 : people_.front().id;
    // Without a text under "simulator" the first person is taken; the earlier check for an empty
    // list is what makes front() valid there.
    if (!byId_.count(simulatorPerson_)) throw std::runtime_error(name + ": \"simulator\" must name one of \"players\"");
    if (!app_.simulatorToken.empty()) {
        // Half the largest 64-bit value, about 4.6e18 seconds, lies far past any realistic clock,
        // so this token does not run out in practice. An empty token is not registered.
        tokens_[app_.simulatorToken] = {simulatorPerson_, std::numeric_limits<int64_t>::max() / 2, true};
        playing_.insert(simulatorPerson_);
    }
    if (const auto ls = doc.find("likes"); ls != doc.end() && ls->is_object()) {
        for (const auto& [person, list] : ls->items()) {
            // The file lists pages by person, while likes_ holds persons by page: {"7": ["100"]}
            // becomes likes_["100"] = {"7"}. Entries that are not texts are skipped, and page ids
            // are not matched against pages_.
            if (!byId_.count(person) || !list.is_array()) throw std::runtime_error(name + ": likes." + person + " is not a person's list");
            for (const auto& pageId : list) {
                if (pageId.is_string()) likes_[pageId.get<std::string>()].insert(person);
            }
        }
    }
}

// Takes no lock, as the offset is atomic. login(), exchange() and check() rely on this: they call
// it while holding mutex_, which is not recursive.
int64_t World::now() const {
    const auto wall = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    return wall.count() + offset_.load();
}

std::optional<Person> World::person(const std::string& id) const {
    const auto it = byId_.find(id);
    if (it == byId_.end()) return std::nullopt;
    return people_[it->second];
}

bool World::plays(const std::string& id) const {
    std::lock_guard lock(mutex_);
    return playing_.count(id) > 0;
}

// friends_ is fixed after construction, so the lock is needed only for playing_. Order is that of
// the text ids, so "10" comes before "9". byId_.at() cannot throw, because the constructor admits
// only known ids to friendships.
std::vector<Person> World::friendsWhoPlay(const std::string& id) const {
    std::vector<Person> out;
    const auto it = friends_.find(id);
    if (it == friends_.end()) return out;
    std::lock_guard lock(mutex_);
    for (const auto& f : it->second) {
        if (playing_.count(f)) out.push_back(people_[byId_.at(f)]);
    }
    return out;
}

std::vector<Person> World::friendsNotPlaying(const std::string& id) const {
    std::vector<Person> out;
    const auto it = friends_.find(id);
    if (it == friends_.end()) return out;
    std::lock_guard lock(mutex_);
    for (const auto& f : it->second) {
        if (!playing_.count(f)) out.push_back(people_[byId_.at(f)]);
    }
    return out;
}

std::optional<Page> World::page(const std::string& id) const {
    for (const auto& p : pages_) {
        if (p.id == id) return p;
    }
    return std::nullopt;
}

bool World::likes(const std::string& personId, const std::string& pageId) const {
    std::lock_guard lock(mutex_);
    const auto it = likes_.find(pageId);
    return it != likes_.end() && it->second.count(personId) > 0;
}

// Repeating a like or clearing an absent one changes nothing, so the count stays right. The first
// call for a page creates its entry, whatever the id.
int World::setLike(const std::string& personId, const std::string& pageId, bool like) {
    std::lock_guard lock(mutex_);
    auto& fans = likes_[pageId];
    if (like) fans.insert(personId);
    else fans.erase(personId);
    return static_cast<int>(fans.size());
}

int World::likeCount(const std::string& pageId) const {
    std::lock_guard lock(mutex_);
    const auto it = likes_.find(pageId);
    return it == likes_.end() ? 0 : static_cast<int>(it->second.size());
}

std::string World::randomToken(size_t length) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;  // the kernel's generator: tokens must not be guessable
    // Both ends are inclusive: 0 to 61 covers the 62 letters and digits and stays clear of the
    // array's closing zero byte.
    std::uniform_int_distribution<int> pick(0, 61);
    std::string token;
    for (size_t i = 0; i < length; ++i) token += kAlphabet[pick(device)];
    return token;
}

std::string World::login(const std::string& personId, int64_t lifetime) {
    std::lock_guard lock(mutex_);
    // Two characters of prefix and 62 random ones give a token of 64 characters; the long-lived
    // kind comes to 3 + 161 = 164.
    std::string token = "DN" + randomToken(62);
    tokens_[token] = {personId, now() + lifetime, false};
    playing_.insert(personId);
    return token;
}

std::optional<std::string> World::exchange(const std::string& token, int64_t lifetime) {
    std::lock_guard lock(mutex_);
    const auto it = tokens_.find(token);
    // The expiry second itself no longer counts: a token issued at 1000 for 3600 seconds works at
    // 4599 and is refused at 4600. check() draws the same line.
    if (it == tokens_.end() || it->second.expires <= now()) return std::nullopt;
    std::string longToken = "DNL" + randomToken(161);
    // Inserting into a std::map leaves `it` valid; a hashed map could rehash and break this line.
    // The old token stays in place and keeps its own expiry.
    tokens_[longToken] = {it->second.personId, now() + lifetime, true};
    return longToken;
}

TokenCheck World::check(const std::string& token, TokenInfo* info) const {
    if (token.empty()) return TokenCheck::missing;
    std::lock_guard lock(mutex_);
    const auto it = tokens_.find(token);
    if (it == tokens_.end()) return TokenCheck::unknown;
    // Filled before the expiry test, so the caller also learns whose token has expired. For a
    // missing or unknown token `info` is left untouched.
    if (info) *info = it->second;
    return it->second.expires <= now() ? TokenCheck::expired : TokenCheck::ok;
}

std::string World::openSession(const std::string& personId) {
    std::lock_guard lock(mutex_);
    std::string session = randomToken(40);
    // A session carries no expiry, and one person may hold several at once.
    sessions_[session] = personId;
    return session;
}

std::optional<std::string> World::sessionPerson(const std::string& session) const {
    std::lock_guard lock(mutex_);
    const auto it = sessions_.find(session);
    if (it == sessions_.end()) return std::nullopt;
    return it->second;
}

void World::setScore(const std::string& personId, int64_t value) {
    std::lock_guard lock(mutex_);
    scores_[personId] = value;
}

// No value means no score was ever set, which differs from a score of 0.
std::optional<int64_t> World::score(const std::string& personId) const {
    std::lock_guard lock(mutex_);
    const auto it = scores_.find(personId);
    if (it == scores_.end()) return std::nullopt;
    return it->second;
}

void World::record(RecordEntry entry) {
    std::lock_guard lock(mutex_);
    // Numbered under the same lock as the push, so sequence numbers, starting at 1, follow the
    // order of record_ even when threads compete.
    entry.details["sequence"] = ++sequence_;
    record_.push_back(std::move(entry));
}

std::vector<RecordEntry> World::recordEntries() const {
    std::lock_guard lock(mutex_);
    return {record_.rbegin(), record_.rend()};
}

}  // namespace devnet
