#pragma once
// Diagnostic dumps of JSON trees (backend and push replies) to the log, one line per leaf.

#include <string>
#include <string_view>

#include "engine/system/json.hpp"

namespace game {

class TablePrinter {
public:
    /// Writes `value` to the log. A leaf gives one line: `name` " = " and the value as text
    /// (texts without quotes). A list or map is walked entry by entry, each entry under the
    /// path `name.key` when the key begins with a letter, else `name["key"]` (list entries
    /// are numbered from 0); nested lists and maps grow the path at each level. An empty list
    /// or map writes nothing. Values under keys that name a token, secret or password are
    /// written as "<redacted>" so that a dumped reply never leaks a credential.
    static void printTable(const engine::Json& value, std::string_view name = "anonymous");
};

}  // namespace game
