// The declaration of the provider interface against the tests' own account of it: the rows of
// both tables (tests/module/expected_tables.h) and every function entry's type, written here
// from the binary contract, not from the declaration.
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "platform/provider_interface.h"
#include "tests/module/expected_tables.h"

namespace {

// Compares types exactly, with no conversions: for two function types the return type and each
// parameter type must match, so an int32_t declared as uint32_t fails even though calls would
// still compile.
template <typename Declared, typename Expected>
inline constexpr bool kSame = std::is_same_v<Declared, Expected>;

// A mismatch stops the build, so a wrong declaration never gets as far as a running test. The type
// may contain commas because they sit inside its own parentheses, which keeps it one macro
// argument. The entry is looked up as a member of entry_type, so a renamed or removed entry fails
// here too.
#define EXPECT_ENTRY_TYPE(name, type) \
    static_assert(kSame<entry_type::name, type>, #name " is not declared as " #type)

// There is one assertion per function entry, 59 in total, the same number of lookups the binding
// test below expects. A new entry needs a line here as well: without one its type goes unchecked,
// and only the row and lookup counts would reveal it.
EXPECT_ENTRY_TYPE(PROVIDER_query_attribute, uintptr_t(int32_t));
EXPECT_ENTRY_TYPE(Z3D_startup, int32_t());
EXPECT_ENTRY_TYPE(Z3D_error, const char*());
EXPECT_ENTRY_TYPE(Z3D_shutdown, int32_t());
EXPECT_ENTRY_TYPE(Z3D_set_provider_preference, int32_t(int32_t, const void*));
EXPECT_ENTRY_TYPE(Z3D_activate, int32_t(int32_t));
EXPECT_ENTRY_TYPE(Z3D_allocate_3D_sample_handle, H3DSAMPLE());
EXPECT_ENTRY_TYPE(Z3D_release_3D_sample_handle, void(H3DSAMPLE));
EXPECT_ENTRY_TYPE(Z3D_start_3D_sample, void(H3DSAMPLE));
EXPECT_ENTRY_TYPE(Z3D_stop_3D_sample, void(H3DSAMPLE));
EXPECT_ENTRY_TYPE(Z3D_resume_3D_sample, void(H3DSAMPLE));
EXPECT_ENTRY_TYPE(Z3D_end_3D_sample, void(H3DSAMPLE));
EXPECT_ENTRY_TYPE(Z3D_set_3D_sample_data, int32_t(H3DSAMPLE, const SoundInfo*));
EXPECT_ENTRY_TYPE(Z3D_set_3D_sample_volume, void(H3DSAMPLE, float));
EXPECT_ENTRY_TYPE(Z3D_set_3D_sample_playback_rate, void(H3DSAMPLE, int32_t));
EXPECT_ENTRY_TYPE(Z3D_set_3D_sample_offset, void(H3DSAMPLE, uint32_t));
EXPECT_ENTRY_TYPE(Z3D_set_3D_sample_loop_count, void(H3DSAMPLE, int32_t));
EXPECT_ENTRY_TYPE(Z3D_set_3D_sample_loop_block, void(H3DSAMPLE, int32_t, int32_t));
EXPECT_ENTRY_TYPE(Z3D_3D_sample_status, uint32_t(H3DSAMPLE));
EXPECT_ENTRY_TYPE(Z3D_3D_sample_volume, float(H3DSAMPLE));
EXPECT_ENTRY_TYPE(Z3D_3D_sample_playback_rate, int32_t(H3DSAMPLE));
EXPECT_ENTRY_TYPE(Z3D_3D_sample_offset, uint32_t(H3DSAMPLE));
EXPECT_ENTRY_TYPE(Z3D_3D_sample_length, uint32_t(H3DSAMPLE));
EXPECT_ENTRY_TYPE(Z3D_3D_sample_loop_count, int32_t(H3DSAMPLE));
EXPECT_ENTRY_TYPE(Z3D_set_3D_sample_distances, void(H3DSAMPLE, float, float));
EXPECT_ENTRY_TYPE(Z3D_3D_sample_distances, void(H3DSAMPLE, float*, float*));
EXPECT_ENTRY_TYPE(Z3D_active_3D_sample_count, int32_t());
EXPECT_ENTRY_TYPE(Z3D_3D_open_listener, H3DPOBJECT());
EXPECT_ENTRY_TYPE(Z3D_3D_close_listener, void(H3DPOBJECT));
EXPECT_ENTRY_TYPE(Z3D_3D_open_object, H3DPOBJECT());
EXPECT_ENTRY_TYPE(Z3D_3D_close_object, void(H3DPOBJECT));
// Takes H3DPOBJECT, though sample handles are passed here as well: the thread stress test moves
// voices through this same entry.
EXPECT_ENTRY_TYPE(Z3D_set_3D_position, void(H3DPOBJECT, float, float, float));
EXPECT_ENTRY_TYPE(Z3D_set_3D_velocity, void(H3DPOBJECT, float, float, float, float));
EXPECT_ENTRY_TYPE(Z3D_set_3D_velocity_vector, void(H3DPOBJECT, float, float, float));
EXPECT_ENTRY_TYPE(Z3D_set_3D_orientation,
                  void(H3DPOBJECT, float, float, float, float, float, float));
EXPECT_ENTRY_TYPE(Z3D_3D_position, void(H3DPOBJECT, float*, float*, float*));
EXPECT_ENTRY_TYPE(Z3D_3D_velocity, void(H3DPOBJECT, float*, float*, float*));
EXPECT_ENTRY_TYPE(Z3D_3D_orientation,
                  void(H3DPOBJECT, float*, float*, float*, float*, float*, float*));
EXPECT_ENTRY_TYPE(Z3D_3D_update_position, void(H3DPOBJECT, float));
EXPECT_ENTRY_TYPE(Z3D_3D_auto_update_position, void(H3DPOBJECT, int32_t));
// The order of parameters matters to callers: the user value comes first, then the handle, then
// the callback. The entry also returns a callback, so its return type is part of the check.
EXPECT_ENTRY_TYPE(Z3D_set_3D_EOS, EndOfSampleCallback(UserValue, H3DSAMPLE, EndOfSampleCallback));
EXPECT_ENTRY_TYPE(Z3D_3D_sample_query_attribute, uintptr_t(H3DSAMPLE, int32_t));
EXPECT_ENTRY_TYPE(Z3D_3D_set_sample_preference, int32_t(H3DSAMPLE, int32_t, const void*));
EXPECT_ENTRY_TYPE(Z3D_set_3D_speaker_type, void(int32_t));
EXPECT_ENTRY_TYPE(Z3D_3D_speaker_type, int32_t());
EXPECT_ENTRY_TYPE(Z3D_set_3D_sample_obstruction, void(H3DSAMPLE, float));
EXPECT_ENTRY_TYPE(Z3D_3D_sample_obstruction, float(H3DSAMPLE));
EXPECT_ENTRY_TYPE(Z3D_set_3D_sample_occlusion, void(H3DSAMPLE, float));
EXPECT_ENTRY_TYPE(Z3D_3D_sample_occlusion, float(H3DSAMPLE));
EXPECT_ENTRY_TYPE(Z3D_set_3D_sample_exclusion, void(H3DSAMPLE, float));
EXPECT_ENTRY_TYPE(Z3D_3D_sample_exclusion, float(H3DSAMPLE));
EXPECT_ENTRY_TYPE(Z3D_set_3D_sample_cone, void(H3DSAMPLE, float, float, float));
EXPECT_ENTRY_TYPE(Z3D_3D_sample_cone, void(H3DSAMPLE, float*, float*, float*));
EXPECT_ENTRY_TYPE(Z3D_set_3D_rolloff_factor, void(float));
EXPECT_ENTRY_TYPE(Z3D_3D_rolloff_factor, float());
EXPECT_ENTRY_TYPE(Z3D_set_3D_doppler_factor, void(float));
EXPECT_ENTRY_TYPE(Z3D_3D_doppler_factor, float());
EXPECT_ENTRY_TYPE(Z3D_set_3D_distance_factor, void(float));
EXPECT_ENTRY_TYPE(Z3D_3D_distance_factor, float());

// A declared row as the oracle states one.
std::vector<ztest::ExpectedEntry> DeclaredRows(bool audio) {
    std::vector<ztest::ExpectedEntry> rows;
// The three row macros are handed to the table macros, which expand one of them for each declared
// row, so the vector receives the rows in declaration order. Attribute and preference names are
// used as given, whereas a function's name is an identifier and has to be turned into a string.
#define ROW_ATTRIBUTE(name, token, subtype) rows.push_back({kEntryAttribute, name, token, subtype});
#define ROW_PREFERENCE(name, token, subtype) \
    rows.push_back({kEntryPreference, name, token, subtype});
// The return type and parameters are dropped here because the assertions above compare them. A
// function row has no token or subtype, so both are zero, and the expected row must hold zeros
// too.
#define ROW_FUNCTION(name, R, parameters) rows.push_back({kEntryFunction, #name, 0, 0});
    if (audio) {
        ZAU_AUDIO_SERVICES(ROW_ATTRIBUTE, ROW_PREFERENCE, ROW_FUNCTION)
    } else {
        ZAU_SAMPLE_SERVICES(ROW_ATTRIBUTE, ROW_PREFERENCE, ROW_FUNCTION)
    }
    return rows;
}

TEST(ProviderInterface, DeclaresBothTablesRowByRowAsExpected) {
    struct Table {
        bool audio;
        const char* declared_name;
        const char* expected_name;
        const ztest::ExpectedEntry* rows;
        size_t count;
        // Kept apart from the number of expected rows, so that the declaration's own count
        // constant is tested and not merely assumed to agree with the rows.
        int declared_count;
    };
    const Table tables[] = {
        {true, kAudioServices, ztest::kAudioServicesName, ztest::kAudioTable,
         std::size(ztest::kAudioTable), kAudioEntryCount},
        {false, kSampleServices, ztest::kSampleServicesName, ztest::kSampleTable,
         std::size(ztest::kSampleTable), kSampleEntryCount},
    };
    for (const Table& table : tables) {
        SCOPED_TRACE(table.expected_name);
        EXPECT_STREQ(table.declared_name, table.expected_name);
        const auto declared = DeclaredRows(table.audio);
        // Has to be an assertion that ends the test: the loop below indexes the declared rows up
        // to the expected count and would read past the end of a shorter vector.
        ASSERT_EQ(declared.size(), table.count);
        EXPECT_EQ(table.declared_count, static_cast<int>(table.count));
        // Rows are compared by position, so two entries that changed places fail even though both
        // tables hold the same names. The trace numbers rows from 1.
        for (size_t i = 0; i < table.count; ++i) {
            const ztest::ExpectedEntry& want = table.rows[i];
            SCOPED_TRACE("row " + std::to_string(i + 1) + " " + want.name);
            EXPECT_EQ(declared[i].kind, want.kind);
            EXPECT_STREQ(declared[i].name, want.name);
            EXPECT_EQ(declared[i].token, want.token);
            EXPECT_EQ(declared[i].subtype, want.subtype);
        }
    }
}

TEST(ProviderInterface, BindingNamesEveryEntryTheProviderLacks) {
    // A provider that has every entry but two, one in each table.
    const std::string lacking[] = {"Z3D_3D_sample_offset", "Z3D_set_3D_EOS"};
    // Made-up addresses that are only compared and never called. Each found entry gets the next
    // multiple of 16, so its value tells its place among the found ones: the first gets 0x1010,
    // the second 0x1020.
    uintptr_t next = 0x1000;
    std::vector<std::string> asked;
    std::vector<std::string> missing;
    ProviderEntries entries;
    const bool complete = BindProviderEntries(
        entries,
        [&](const char* table, const char* name) -> uintptr_t {
            asked.push_back(std::string(table) + ": " + name);
            // The comparison is by content, since one side is a std::string. A lacking entry
            // returns 0 and leaves the counter alone, so 57 found entries end at 0x1000 + 57 * 16
            // = 0x1390.
            return name == lacking[0] || name == lacking[1] ? 0 : next += 16;
        },
        [&](const char* table, const char* name) {
            missing.push_back(std::string(table) + ": " + name);
        });
    EXPECT_FALSE(complete);
    // The order counts as well: the gap in the audio table is reported before the one in the
    // sample table, each under its own table's name.
    EXPECT_EQ(missing,
              (std::vector<std::string>{std::string(kAudioServices) + ": " + lacking[0],
                                        std::string(kSampleServices) + ": " + lacking[1]}));
    // The two lacking entries are included in the 59, which shows that binding goes on after a
    // failed lookup and reports the later gap too.
    EXPECT_EQ(asked.size(), 59u) << "every function entry of both tables, each once";
    EXPECT_EQ(entries.Z3D_3D_sample_offset, nullptr);
    EXPECT_EQ(entries.Z3D_set_3D_EOS, nullptr);
    // The first and last addresses handed out pin both ends of the binding: this entry was the
    // first one found, and the distance factor getter, holding the counter's final value, was the
    // last.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(entries.PROVIDER_query_attribute), 0x1010u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(entries.Z3D_3D_distance_factor), next);
}

}  // namespace
