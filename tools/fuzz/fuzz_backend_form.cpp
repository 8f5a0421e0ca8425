// Fuzz target of quillow-server's reading of request bodies: the input is a form body as a
// client might post it. The reader answers a form within the limits or a reason, never
// anything in between; the settings reader answers settings or a message for any text.

#include <cstddef>
#include <cstdint>
#include <string>

#include "server/form.hpp"
#include "server/settings.hpp"
#include "tools/fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Run run;
    const std::string_view text = fuzz::textOf(data, size);
    const server::FormLimits limits{.maxFields = 64, .maxFieldBytes = 8 * 1024};
    const server::FormResult form = server::parseForm(text, limits);
    run.check(form.form.has_value() != !form.error.empty(), "a form or a reason, never both or neither");
    if (form.form) {
        run.check(form.form->fields.size() <= limits.maxFields, "no more fields than the limit");
        for (const auto& [name, value] : form.form->fields) {
            run.check(name.size() <= limits.maxFieldBytes && value.size() <= limits.maxFieldBytes,
                      "no field longer than the limit");
            run.check(form.form->find(name) != nullptr, "every field is found by its name");
        }
    }
    const server::SettingsResult settings = server::parseSettings(text);
    if (settings.error.empty()) {
        run.check(settings.settings.maxPlays >= 1 && settings.settings.playSpawnTime >= 1,
                  "accepted settings keep plays regenerating");
    }
    return 0;
}
