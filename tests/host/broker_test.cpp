// The interface broker: copies, lookups and withdrawal.
#include <cstring>
#include <memory>
#include <vector>

#include "host_fixture.h"

namespace {

using Broker = HostTest;

// Its address goes into the tables as a function row's value. The first test casts that value back
// to int32_t (*)() and calls it, so signature and cast must stay in step.
int32_t answer() {
    return 42;
}

// Two rows share the name "Mute at maximum" and differ in kind, so a lookup by name alone is
// ambiguous. Order matters too: the attribute comes before the preference, and BrokerBadInput
// blanks row 2. Each call builds a new vector, which a test may change freely.
std::vector<InterfaceEntry> sample_table() {
    return {
        {kEntryAttribute, "Name", reinterpret_cast<uintptr_t>("Test Provider"), kSubtypeText},
        {kEntryAttribute, "Mute at maximum", 4, kSubtypeDecimal},
        {kEntryPreference, "Mute at maximum", 1, kSubtypeDecimal},
        {kEntryFunction, "answer", reinterpret_cast<uintptr_t>(&answer), 0},
    };
}

TEST_F(Broker, RegistrationCopiesRowsAndNames) {
    HPROVIDER h = DUV_alloc_provider_handle(0);
    ASSERT_NE(h, 0u);
    // Names in memory the caller owns, then scribbles over and frees.
    auto name = std::make_unique<char[]>(32);
    std::strcpy(name.get(), "answer");
    auto iface = std::make_unique<char[]>(32);
    std::strcpy(iface.get(), "Test services");
    auto rows = std::make_unique<InterfaceEntry[]>(1);
    rows[0] = {kEntryFunction, name.get(), reinterpret_cast<uintptr_t>(&answer), 0};
    ASSERT_EQ(DUV_register_interface(h, iface.get(), 1, rows.get()), 1);

    // Overwriting before freeing makes a kept pointer show up as a wrong name even if the freed
    // memory is left as it was.
    std::strcpy(name.get(), "changed");
    std::strcpy(iface.get(), "Changed");
    // A broker still reading the caller's row would now see an attribute of value 0, and the
    // lookup by kEntryFunction below would miss.
    rows[0].value = 0;
    rows[0].kind = kEntryAttribute;
    name.reset();
    iface.reset();
    rows.reset();

    const InterfaceEntry* e = zau_find_interface(h, "Test services", "answer", kEntryFunction);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->name, "answer");
    EXPECT_EQ(e->kind, kEntryFunction);
    // Calling through the stored value shows that the address survived the copy whole, not just
    // that a row of that name exists.
    auto fn = reinterpret_cast<int32_t (*)()>(e->value);
    EXPECT_EQ(fn(), 42);
    EXPECT_EQ(zau_find_interface(h, "Changed", "changed", -1), nullptr);
}

TEST_F(Broker, LookupByInterfaceEntryAndKind) {
    HPROVIDER h = DUV_alloc_provider_handle(0);
    auto table = sample_table();
    ASSERT_EQ(DUV_register_interface(h, "Test services", 4, table.data()), 1);

    const InterfaceEntry* attribute =
        zau_find_interface(h, "Test services", "Mute at maximum", kEntryAttribute);
    const InterfaceEntry* preference =
        zau_find_interface(h, "Test services", "Mute at maximum", kEntryPreference);
    ASSERT_NE(attribute, nullptr);
    ASSERT_NE(preference, nullptr);
    // Different addresses prove that these are two rows, not one row returned for both kinds.
    EXPECT_NE(attribute, preference);
    EXPECT_EQ(attribute->value, 4u);
    EXPECT_EQ(preference->value, 1u);
    // Any kind: the first registered.
    EXPECT_EQ(zau_find_interface(h, "Test services", "Mute at maximum", -1), attribute);

    // The name exists, but only as a function: a kind that does not match is a miss, with no
    // fallback to another kind.
    EXPECT_EQ(zau_find_interface(h, "Test services", "answer", kEntryAttribute), nullptr);
    EXPECT_EQ(zau_find_interface(h, "Other services", "answer", -1), nullptr);
    // Only h was allocated here, so h + 1 is a handle nobody holds. It and the null names below
    // give a null result.
    EXPECT_EQ(zau_find_interface(h + 1, "Test services", "answer", -1), nullptr);
    EXPECT_EQ(zau_find_interface(h, nullptr, "answer", -1), nullptr);
    EXPECT_EQ(zau_find_interface(h, "Test services", nullptr, -1), nullptr);

    // Rows in registration order, for listing.
    for (int32_t i = 0; i < 4; ++i) {
        const InterfaceEntry* row = zau_interface_entry(h, "Test services", i);
        ASSERT_NE(row, nullptr);
        EXPECT_STREQ(row->name, table[static_cast<size_t>(i)].name);
        EXPECT_EQ(row->kind, table[static_cast<size_t>(i)].kind);
    }
    // Valid indexes are 0 to 3. Here -1 is out of range, unlike the kind argument of
    // zau_find_interface, where it means any kind.
    EXPECT_EQ(zau_interface_entry(h, "Test services", 4), nullptr);
    EXPECT_EQ(zau_interface_entry(h, "Test services", -1), nullptr);
}

TEST_F(Broker, ProvidersListsHandlesWithSomethingRegistered) {
    HPROVIDER a = DUV_alloc_provider_handle(0);
    HPROVIDER b = DUV_alloc_provider_handle(0);
    // All three handles are allocated but b never registers anything, so the count below must be
    // 2, not 3, with c directly after a.
    HPROVIDER c = DUV_alloc_provider_handle(0);
    EXPECT_NE(a, b);
    auto table = sample_table();
    DUV_register_interface(a, "Test services", 4, table.data());
    DUV_register_interface(c, "Test services", 4, table.data());

    HPROVIDER out[4] = {};
    EXPECT_EQ(zau_providers(out, 4), 2);
    EXPECT_EQ(out[0], a);
    EXPECT_EQ(out[1], c);
    // A short array gets what fits; the count is still the whole.
    HPROVIDER one[1] = {};
    EXPECT_EQ(zau_providers(one, 1), 2);
    EXPECT_EQ(one[0], a);
    // A null array with capacity 0 just asks for the count, which is how other tests here check
    // that nothing is registered.
    EXPECT_EQ(zau_providers(nullptr, 0), 2);
}

TEST_F(Broker, UnregisterWithNoNameWithdrawsEverythingOnTheHandle) {
    HPROVIDER a = DUV_alloc_provider_handle(0);
    HPROVIDER b = DUV_alloc_provider_handle(0);
    auto table = sample_table();
    DUV_register_interface(a, "Test services", 4, table.data());
    DUV_register_interface(a, "More services", 4, table.data());
    // The same interface name on a second handle: withdrawing everything on a must not reach b's
    // table.
    DUV_register_interface(b, "Test services", 4, table.data());

    EXPECT_EQ(DUV_unregister_interface(a, nullptr, 0, nullptr), 1);
    EXPECT_EQ(zau_find_interface(a, "Test services", "answer", -1), nullptr);
    EXPECT_EQ(zau_find_interface(a, "More services", "answer", -1), nullptr);
    EXPECT_NE(zau_find_interface(b, "Test services", "answer", -1), nullptr);
    HPROVIDER out[2] = {};
    ASSERT_EQ(zau_providers(out, 2), 1);
    EXPECT_EQ(out[0], b);
    // Nothing left to withdraw.
    EXPECT_EQ(DUV_unregister_interface(a, nullptr, 0, nullptr), 0);
}

TEST_F(Broker, UnregisterByNameWithdrawsOneInterfaceOrSomeRows) {
    HPROVIDER h = DUV_alloc_provider_handle(0);
    auto table = sample_table();
    DUV_register_interface(h, "Test services", 4, table.data());
    DUV_register_interface(h, "More services", 4, table.data());
    // Taken before anything is withdrawn and compared by address at the end. "answer" is row 3,
    // behind the preference at row 2, so closing the gap by shifting rows would move it and break
    // pointers already handed out.
    const InterfaceEntry* kept = zau_find_interface(h, "Test services", "answer", -1);

    // A name with a count of 0 and no rows withdraws the whole interface.
    EXPECT_EQ(DUV_unregister_interface(h, "More services", 0, nullptr), 1);
    EXPECT_EQ(zau_find_interface(h, "More services", "answer", -1), nullptr);

    // Only the preference row named goes; the attribute of the same name and the rows handed out
    // earlier stay where they are.
    InterfaceEntry preference = {kEntryPreference, "Mute at maximum", 0, 0};
    // The row given has value 0 while the registered one has 1, so rows are matched by kind and
    // name, not by value.
    EXPECT_EQ(DUV_unregister_interface(h, "Test services", 1, &preference), 1);
    EXPECT_EQ(zau_find_interface(h, "Test services", "Mute at maximum", kEntryPreference), nullptr);
    EXPECT_NE(zau_find_interface(h, "Test services", "Mute at maximum", kEntryAttribute), nullptr);
    EXPECT_EQ(zau_find_interface(h, "Test services", "answer", -1), kept);
    EXPECT_STREQ(kept->name, "answer");
}

TEST_F(Broker, RegisteringAgainReplacesTheInterface) {
    HPROVIDER h = DUV_alloc_provider_handle(0);
    auto table = sample_table();
    DUV_register_interface(h, "Test services", 4, table.data());
    InterfaceEntry other = {kEntryAttribute, "Version", 258, kSubtypeHex};
    ASSERT_EQ(DUV_register_interface(h, "Test services", 1, &other), 1);
    // The new table has one row and the old one had four. Finding "answer" here would mean the
    // tables had been merged instead of replaced.
    EXPECT_EQ(zau_find_interface(h, "Test services", "answer", -1), nullptr);
    const InterfaceEntry* version = zau_find_interface(h, "Test services", "Version", -1);
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->value, 258u);
}

// One refused call to DUV_register_interface. Each case spoils a single argument and leaves the
// others good, so the error can only come from that one.
struct BadRegistration {
    const char* label;
    bool valid_handle;
    const char* interface_name;
    int32_t count;
    bool with_rows;
    bool nameless_row;
    // A part of the expected message, searched for within last_error(), so the rest of the wording
    // may change.
    const char* error_part;
};

class BrokerBadInput : public HostTest, public ::testing::WithParamInterface<BadRegistration> {};

TEST_P(BrokerBadInput, IsRefusedWithAnErrorAndRegistersNothing) {
    const BadRegistration& c = GetParam();
    HPROVIDER h = DUV_alloc_provider_handle(0);
    auto table = sample_table();
    if (c.nameless_row) table[2].name = nullptr;
    // h is allocated in every case; h + 100 was never handed out.
    HPROVIDER target = c.valid_handle ? h : h + 100;
    EXPECT_EQ(DUV_register_interface(target, c.interface_name, c.count,
                                     c.with_rows ? table.data() : nullptr),
              0);
    EXPECT_NE(last_error().find(c.error_part), std::string::npos) << last_error();
    // Refusal is all or nothing. In NamelessRow, rows 0 and 1 are good and come before the bad
    // one, yet neither may stay behind and make the handle count as a provider.
    EXPECT_EQ(zau_providers(nullptr, 0), 0);
}

// Rows are counted from 0 in the message: "entry 2" is table[2], the third row. The labels become
// test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokerBadInput,
    ::testing::Values(
        BadRegistration{"UnknownHandle", false, "Test services", 4, true, false,
                        "not a provider handle"},
        BadRegistration{"NoName", true, nullptr, 4, true, false, "no interface name"},
        BadRegistration{"NegativeCount", true, "Test services", -1, true, false, "bad entry"},
        BadRegistration{"NoRows", true, "Test services", 4, false, false, "bad entry"},
        BadRegistration{"NamelessRow", true, "Test services", 4, true, true, "entry 2 has no"}),
    [](const auto& info) { return info.param.label; });

TEST_F(Broker, UnregisterBadInputIsRefused) {
    HPROVIDER h = DUV_alloc_provider_handle(0);
    auto table = sample_table();
    DUV_register_interface(h, "Test services", 4, table.data());

    EXPECT_EQ(DUV_unregister_interface(h + 100, nullptr, 0, nullptr), 0);
    EXPECT_NE(last_error().find("not a provider handle"), std::string::npos);
    EXPECT_EQ(DUV_unregister_interface(h, "Unknown", 0, nullptr), 0);
    EXPECT_NE(last_error().find("not registered"), std::string::npos);
    InterfaceEntry missing = {kEntryFunction, "missing", 0, 0};
    EXPECT_EQ(DUV_unregister_interface(h, "Test services", 1, &missing), 0);
    // A count of 3 without rows is refused; it must not be taken for the count of 0 that withdraws
    // the whole interface.
    EXPECT_EQ(DUV_unregister_interface(h, "Test services", 3, nullptr), 0);
    // After four refused calls the table is still whole.
    EXPECT_NE(zau_find_interface(h, "Test services", "answer", -1), nullptr);
}

TEST_F(Broker, ShutdownForgetsHandlesAndTables) {
    HPROVIDER h = DUV_alloc_provider_handle(0);
    auto table = sample_table();
    DUV_register_interface(h, "Test services", 4, table.data());
    restart(ZAU_CLOCK_VIRTUAL);
    EXPECT_EQ(zau_providers(nullptr, 0), 0);
    // h is now a number from before the restart, and looking it up must give null, not an old row.
    EXPECT_EQ(zau_find_interface(h, "Test services", "answer", -1), nullptr);
}

}  // namespace
