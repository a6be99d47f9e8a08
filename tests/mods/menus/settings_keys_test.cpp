// The settings template against the program's readers: every reader of the
// settings file runs once (the settings step, the co-op settings and devices,
// the extra heroes' switch, the language start-up) while the profile layer
// reports each key read, and every key read must be in the template (with its
// comment), so a new key without a template line fails here. Every template
// key is read by some reader, so no template line is left over.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "mods/heroes/heroes_switch.h"
#include "mods/menus/coop_settings.h"
#include "mods/menus/lang.h"
#include "mods/menus/lang_internal.h"
#include "platform/profile.h"
#include "platform/settings_text.h"
#include "runtime/settings_test_support.h"
#include "support/log_lines.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using Key = std::pair<std::string, std::string>;  // section, key (lower case); key empty: the whole section

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

std::set<Key>& reads() {
    static std::set<Key> keys;
    return keys;
}

void record(const char* section, const char* key, const char* path) {
    if (!section || !path) return;
    const std::string p = path;
    const std::string name = "marrowgate_vavodo.ini";
    if (p.size() < name.size() || p.compare(p.size() - name.size(), name.size(), name) != 0) return;
    reads().insert({lower(section), key ? lower(key) : ""});
}

// The template's keys and sections, and whether each key line has a comment
// line right above it.
struct TemplateKeys {
    std::set<Key> keys;
    std::set<std::string> sections;
    std::vector<std::string> uncommented;
};
TemplateKeys template_keys() {
    TemplateKeys t;
    std::string section, previous;
    for (const plat_text_line& l : plat_settings_split_lines(mk_settings_template())) {
        const std::string& text = l.text;
        if (!text.empty() && text[0] == '[') {
            section = lower(text.substr(1, text.find(']') - 1));
            t.sections.insert(section);
        } else if (!text.empty() && text[0] != ';' && text.find('=') != std::string::npos) {
            t.keys.insert({section, lower(text.substr(0, text.find('=')))});
            if (previous.empty() || previous[0] != ';') t.uncommented.push_back(text);
        }
        previous = text;
    }
    return t;
}

// Older spellings the program still reads beside the template's key: the
// texture dump may be switched on in [Mods] or [Display] as well as in
// [Developer], where the template has it.
const Key kAlsoReadAs[][2] = {
    {{"mods", "texture_dump"}, {"developer", "texture_dump"}},
    {{"display", "texture_dump"}, {"developer", "texture_dump"}},
};

class SettingsKeys : public settings_test::SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        std::vector<const char*> names = {"MK_HEROES", "MK_HEROES_UNLOCK", "MK_LANG"};
        for (int i = 0; i < kCoopSettings; i++) names.push_back(mk_coop_setting_env(i));
        for (const char* name : names) {
            cleared_.push_back({name, settings_test::env(name)});
            mk_setenv(name, nullptr);
        }
        reset_readers();
        reads().clear();
        plat_set_profile_read_hook(record);
    }
    void TearDown() override {
        plat_set_profile_read_hook(nullptr);
        reset_readers();
        for (const auto& [name, value] : cleared_) mk_setenv(name, value.first ? value.second.c_str() : nullptr);
        SettingsTest::TearDown();
    }
    static void reset_readers() {
        coop_settings_reset_for_tests();
        heroes_switch_reset_for_tests();
        lang_reset_for_tests();
    }

private:
    std::vector<std::pair<const char*, std::pair<bool, std::string>>> cleared_;
};

TEST_F(SettingsKeys, EveryKeyTheProgramReadsIsInTheTemplateWithItsComment) {
    // The settings step on a file written from the template, then every
    // reader of its own.
    ASSERT_TRUE(mk_settings_write_template(g_ini_path));
    mk_settings_migrate(g_ini_path);
    mk_settings_folders();
    mk_settings_export();
    mk_settings_logging_on();
    for (int i = 0; i < kCoopSettings; i++) mk_coop_setting(i);
    coop_devices_load();
    mk_heroes_on();
    mk_lang_on();
    plat_set_profile_read_hook(nullptr);

    const TemplateKeys t = template_keys();
    EXPECT_TRUE(t.uncommented.empty()) << "no comment above " << t.uncommented.front();
    ASSERT_FALSE(reads().empty());
    for (const Key& k : reads()) {
        if (k.second.empty()) {
            EXPECT_TRUE(t.sections.count(k.first)) << "section [" << k.first << "] is read but not in the template";
            continue;
        }
        bool alias = false;
        for (const auto& a : kAlsoReadAs)
            if (a[0] == k) {
                alias = true;
                EXPECT_TRUE(t.keys.count(a[1])) << a[1].second;
            }
        if (!alias) {
            EXPECT_TRUE(t.keys.count(k)) << "[" << k.first << "] " << k.second
                                         << " is read but has no line in the template";
        }
    }
    for (const Key& k : t.keys)
        EXPECT_TRUE(reads().count(k)) << "[" << k.first << "] " << k.second << " is in the template but never read";
    // The readers of the modifications are among those seen.
    for (const Key& k : {Key{"mods", "extra_heroes"}, Key{"coop", "difficulty"}, Key{"coop", "p4_device"},
                         Key{"language", "language"}, Key{"controls", ""}})
        EXPECT_TRUE(reads().count(k)) << k.first << " " << k.second;
}

// The modifications read their settings at first use, once the log is open:
// a value they cannot use is said at once, once, with the value used; the
// last value of each range and a positive p2_bot (which counts as on) say
// nothing.
TEST_F(SettingsKeys, TheModificationsSayAValueTheyCannotUseOnce) {
    // A state of its own: what earlier cases refused is forgotten.
    if (FILE* sink = tmpfile()) {
        mk_settings_refusal_report(sink);
        fclose(sink);
    }
    write_ini("[Coop]\ndifficulty=4\nplayers=abc\ncamera_zoom=2\np2_bot=7\np1_device=-2\np2_device=3\n"
              "[Mods]\nextra_heroes=on\n");
    LogLines log;
    EXPECT_EQ(mk_coop_setting(0), 1);  // difficulty: 0 to 3
    EXPECT_EQ(mk_coop_setting(7), 0);  // players
    EXPECT_EQ(mk_coop_setting(2), 2);  // camera_zoom's last
    EXPECT_EQ(mk_coop_setting(4), 1);  // p2_bot
    coop_devices_load();
    EXPECT_EQ(xbox_input_dev_choice[0], -1);
    EXPECT_EQ(xbox_input_dev_choice[1], 3);
    EXPECT_EQ(mk_heroes_on(), 0);
    // Read again: not said again.
    coop_settings_forget_for_tests();
    EXPECT_EQ(mk_coop_setting(0), 1);
    const std::string& text = log.text();
    const char* const said[] = {
        "[SETTINGS] [Coop] difficulty=4 cannot be used (a whole number from 0 to 3): 1 is used instead\n",
        "[SETTINGS] [Coop] players=abc cannot be used (a whole number from 0 to 2): 0 is used instead\n",
        "[SETTINGS] [Coop] p1_device=-2 cannot be used (-1 automatic, 0 the keyboard and mouse, or a controller's "
        "number): -1 is used instead\n",
        "[SETTINGS] [Mods] extra_heroes=on cannot be used (a whole number: 0 off, 1, 2 or 3 on): 0 is used instead\n",
    };
    for (const char* line : said) EXPECT_EQ(count_of(text, line), 1u) << line << text;
    EXPECT_EQ(count_of(text, "[SETTINGS]"), std::size(said)) << text;
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
