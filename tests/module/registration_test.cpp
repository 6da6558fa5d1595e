// Both providers' tables as the host holds them, their attributes, the "Mute at maximum"
// preference, startup and shutdown, and withdrawal at unload.
#include <cstring>
#include <string>

#include "tests/module/fixture.h"

namespace ztest {
namespace {

using Registration = ModuleTest;

struct TableCase {
    const char* interface_name;
    const ExpectedEntry* rows;
    // Stated by hand because rows is a bare pointer that carries no length. It must change
    // together with the table it describes.
    int32_t count;
};

const TableCase kTables[] = {{kAudioServicesName, kAudioTable, 45},
                             {kSampleServicesName, kSampleTable, 20}};

TEST_F(Registration, BothProvidersHoldBothTablesRowByRowInOrder) {
    for (const Provider* p : {&sw, &hw}) {
        for (const auto& table : kTables) {
            SCOPED_TRACE(p->name() + " / " + table.interface_name);
            for (int32_t i = 0; i < table.count; ++i) {
                const ExpectedEntry& want = table.rows[i];
                SCOPED_TRACE("row " + std::to_string(i + 1) + " " + want.name);
                // The lookup is by position, so a row that moves fails as surely as one that is
                // missing. The index starts at 0, while the trace text counts from 1.
                const InterfaceEntry* got = zau_interface_entry(p->handle, table.interface_name, i);
                ASSERT_NE(got, nullptr);
                EXPECT_EQ(got->kind, want.kind);
                EXPECT_STREQ(got->name, want.name);
                EXPECT_EQ(got->subtype, want.subtype);
                // A function entry holds an address, which cannot be known in advance, so it only
                // has to be nonzero. The other kinds hold a token that must match exactly.
                if (want.kind == kEntryFunction) {
                    EXPECT_NE(got->value, 0u);
                } else {
                    EXPECT_EQ(static_cast<int32_t>(got->value), want.token);
                }
            }
            // One step past the last row must give null; otherwise extra rows at the end would go
            // unnoticed.
            EXPECT_EQ(zau_interface_entry(p->handle, table.interface_name, table.count), nullptr)
                << "more rows than the table has";
        }
    }
}

TEST_F(Registration, MuteAtMaximumIsBothAnAttributeAndAPreference) {
    for (const Provider* p : {&sw, &hw}) {
        // The same name is registered twice in one table, so the kind is what tells the entries
        // apart. Both hold 1, the token that the attribute query and the preference setter take
        // for this setting.
        const InterfaceEntry* attribute =
            zau_find_interface(p->handle, kAudioServicesName, "Mute at maximum", kEntryAttribute);
        const InterfaceEntry* preference =
            zau_find_interface(p->handle, kAudioServicesName, "Mute at maximum", kEntryPreference);
        ASSERT_NE(attribute, nullptr);
        ASSERT_NE(preference, nullptr);
        EXPECT_EQ(attribute->value, 1u);
        EXPECT_EQ(preference->value, 1u);
    }
}

TEST_F(Registration, InstanceEntriesDifferBetweenTheProviders) {
    // Entries that act on an instance must be bound to each provider's own instance.
    EXPECT_NE(sw.PROVIDER_query_attribute, hw.PROVIDER_query_attribute);
    EXPECT_NE(sw.Z3D_startup, hw.Z3D_startup);
    EXPECT_NE(sw.Z3D_activate, hw.Z3D_activate);
    EXPECT_NE(sw.Z3D_allocate_3D_sample_handle, hw.Z3D_allocate_3D_sample_handle);
    EXPECT_NE(sw.Z3D_set_3D_sample_data, hw.Z3D_set_3D_sample_data);
    EXPECT_NE(sw.Z3D_active_3D_sample_count, hw.Z3D_active_3D_sample_count);
    EXPECT_NE(sw.Z3D_3D_open_listener, hw.Z3D_3D_open_listener);
    EXPECT_NE(sw.Z3D_set_3D_rolloff_factor, hw.Z3D_set_3D_rolloff_factor);
    EXPECT_NE(sw.Z3D_3D_speaker_type, hw.Z3D_3D_speaker_type);
}

TEST_F(Registration, AttributesBeforeAnyActivation) {
    // For token -100 the integer result is really a pointer to the provider's name, hence the
    // cast.
    EXPECT_STREQ(reinterpret_cast<const char*>(sw.PROVIDER_query_attribute(-100)), kSoftwareName);
    EXPECT_STREQ(reinterpret_cast<const char*>(hw.PROVIDER_query_attribute(-100)), kHardwareName);
    for (const Provider* p : {&sw, &hw}) {
        SCOPED_TRACE(p->name());
        EXPECT_EQ(p->PROVIDER_query_attribute(-101), 258u);
        EXPECT_EQ(p->PROVIDER_query_attribute(0), 0u);
        EXPECT_EQ(p->PROVIDER_query_attribute(1), 1u);
        // Unknown tokens give 0, including the direct neighbours of known ones. Since 0 is also a
        // valid answer for token 0, the result alone does not tell whether a token exists.
        for (int32_t token : {2, 3, -1, -102, 100}) {
            EXPECT_EQ(p->PROVIDER_query_attribute(token), 0u) << "token " << token;
        }
    }
}

TEST_F(Registration, MaximumSupportedSamplesFollowsTheLastActivation) {
    // Only sw is activated, so its 16 against 0 for hw shows that the figure is held per provider.
    // It describes the last activation, so it is no test of whether the provider is active now.
    activate_ok(sw);
    EXPECT_EQ(sw.max_samples(), 16);
    EXPECT_EQ(hw.max_samples(), 0) << "the other provider is independent";
    ASSERT_EQ(deactivate(sw), kResultDone);
    EXPECT_EQ(sw.max_samples(), 16) << "kept after deactivation";
}

TEST_F(Registration, MuteAtMaximumPreference) {
    for (Provider* p : {&sw, &hw}) {
        SCOPED_TRACE(p->name());
        const int32_t zero = 0;
        const int32_t seven = 7;
        // The setter returns -1 for the unknown token 5 and for the known token 1 alike, so
        // success can only be seen by querying the attribute afterwards.
        EXPECT_EQ(p->Z3D_set_provider_preference(5, &seven), -1);
        EXPECT_EQ(p->PROVIDER_query_attribute(1), 1u) << "token 5 changes nothing";
        EXPECT_EQ(p->Z3D_set_provider_preference(1, &zero), -1);
        EXPECT_EQ(p->PROVIDER_query_attribute(1), 0u);
        // Checked in the first round only: when hw has its turn, sw has already been left at 7.
        if (p == &sw) {
            EXPECT_EQ(hw.PROVIDER_query_attribute(1), 1u) << "the other provider keeps its own";
        }
        // The value is stored as given and not reduced to 0 or 1, so 7 reads back as 7.
        EXPECT_EQ(p->Z3D_set_provider_preference(1, &seven), -1);
        EXPECT_EQ(p->PROVIDER_query_attribute(1), 7u);
    }
}

// The startup count and error text of one provider, through a sequence of calls.
class StartupShutdown : public ModuleTest, public ::testing::WithParamInterface<bool> {
protected:
    // The parameter picks the provider under test, false for software and true for hardware, and
    // other() is always the opposite one.
    Provider& p() { return GetParam() ? hw : sw; }
    Provider& other() { return GetParam() ? sw : hw; }
};

TEST_P(StartupShutdown, ResultCodesAndErrorTexts) {
    // The count goes 0, 1, 2 with the two startups and back to 0 with two shutdowns. Only a
    // startup that finds 0 returns kResultDone; a later one returns kResultAlready but is counted
    // too.
    Provider& q = p();
    EXPECT_EQ(q.Z3D_error(), nullptr) << "no text before any startup or shutdown";

    EXPECT_EQ(q.Z3D_shutdown(), kResultNotReady);
    ASSERT_NE(q.Z3D_error(), nullptr);
    EXPECT_STREQ(q.Z3D_error(), "Not initialized");
    EXPECT_STREQ(q.Z3D_error(), "Not initialized") << "reading the text does not clear it";
    // This must come before the other provider's shutdown further down, which fails and is no
    // longer covered by this check.
    EXPECT_EQ(other().Z3D_error(), nullptr) << "the other provider's text is its own";

    EXPECT_EQ(q.Z3D_startup(), kResultDone);
    EXPECT_EQ(q.Z3D_error(), nullptr) << "a first start empties the text";

    EXPECT_EQ(q.Z3D_startup(), kResultAlready);
    ASSERT_NE(q.Z3D_error(), nullptr);
    EXPECT_STREQ(q.Z3D_error(), "Already started");
    EXPECT_EQ(other().Z3D_shutdown(), kResultNotReady) << "the other provider was not started";

    // The count is 2 now: two shutdowns succeed without touching the text, a third fails.
    EXPECT_EQ(q.Z3D_shutdown(), kResultDone);
    EXPECT_STREQ(q.Z3D_error(), "Already started");
    EXPECT_EQ(q.Z3D_shutdown(), kResultDone);
    EXPECT_EQ(q.Z3D_shutdown(), kResultNotReady);
    EXPECT_STREQ(q.Z3D_error(), "Not initialized");

    // This startup again counts as a first one, so the failed shutdown before it left the count at
    // 0 and did not take it below.
    EXPECT_EQ(q.Z3D_startup(), kResultDone);
    EXPECT_EQ(q.Z3D_error(), nullptr);
    EXPECT_EQ(q.Z3D_shutdown(), kResultDone);
}

TEST_P(StartupShutdown, ARefusedStartupStillCounts) {
    Provider& q = p();
    EXPECT_EQ(q.Z3D_startup(), kResultDone);
    EXPECT_EQ(q.Z3D_startup(), kResultAlready);
    EXPECT_EQ(q.Z3D_startup(), kResultAlready);
    // One accepted and two refused startups make a count of 3, so exactly three shutdowns succeed.
    // A caller has to pair every startup with a shutdown, whatever the startup returned.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(q.Z3D_shutdown(), kResultDone) << "shutdown " << i;
    EXPECT_EQ(q.Z3D_shutdown(), kResultNotReady);
}

TEST_P(StartupShutdown, StartupAndActivationAreIndependent) {
    Provider& q = p();
    // Activation needs no startup and keeps a state of its own: after the count is back at 0, a
    // second activation still reports kResultAlready.
    activate_ok(q);  // without a startup
    EXPECT_EQ(q.Z3D_startup(), kResultDone);
    EXPECT_EQ(q.Z3D_shutdown(), kResultDone);
    EXPECT_EQ(q.Z3D_shutdown(), kResultNotReady);
    EXPECT_EQ(activate(q), kResultAlready) << "shutdown does not deactivate";
    // Z3D_activate(0) gives kResultNotReady on a provider that is not active, so it serves here as
    // a probe that changes nothing.
    EXPECT_EQ(other().Z3D_activate(0), kResultNotReady) << "the other provider stays inactive";
}

INSTANTIATE_TEST_SUITE_P(Providers, StartupShutdown, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Hardware" : "Software"; });

TEST_F(Registration, ActivatingOneProviderChangesNothingTheOtherReports) {
    activate_ok(sw);
    EXPECT_EQ(hw.max_samples(), 0);
    EXPECT_EQ(hw.Z3D_active_3D_sample_count(), 0);
    EXPECT_EQ(hw.Z3D_allocate_3D_sample_handle(), nullptr) << "no voices before activation";
    EXPECT_EQ(hw.Z3D_error(), nullptr);
    EXPECT_EQ(hw.Z3D_activate(0), kResultNotReady);
    // The activation failure is read from the host's last error, while the startup and shutdown
    // texts come from each provider's Z3D_error.
    EXPECT_STREQ(zau_last_error(), "Z3D provider not activated");

    H3DSAMPLE s = sw.Z3D_allocate_3D_sample_handle();
    ASSERT_NE(s, nullptr);
    // The listener of hw can be asked for without activating it, and it is a different handle from
    // that of sw.
    EXPECT_NE(sw.Z3D_3D_open_listener(), hw.Z3D_3D_open_listener());
}

TEST_F(Registration, UnloadWithdrawsBothHandles) {
    // The handles are copied first so that the old values can still be looked up after the unload.
    const HPROVIDER software = sw.handle;
    const HPROVIDER hardware = hw.handle;
    zau_unload_provider_module(module_id_);
    // The id no longer names a loaded module, so the fixture's member must not keep it.
    module_id_ = 0;
    EXPECT_EQ(zau_providers(nullptr, 0), 0);
    for (HPROVIDER h : {software, hardware}) {
        for (const auto& table : kTables) {
            // Row 0 exists in both tables while the module is loaded, so null here means the whole
            // table is gone. The old handle is only a key for the lookup and must be answered with
            // null.
            EXPECT_EQ(zau_interface_entry(h, table.interface_name, 0), nullptr)
                << "handle " << h << " still holds " << table.interface_name;
            EXPECT_EQ(zau_find_interface(h, table.interface_name, "Z3D_startup", -1), nullptr);
        }
    }
}

TEST_F(Registration, LoadingAndUnloadingActivateNothing) {
    // With both providers inactive there must also be no host timer and no DirectSound object, so
    // merely loading the module costs no device resources.
    EXPECT_EQ(sw.Z3D_activate(0), kResultNotReady);
    EXPECT_EQ(hw.Z3D_activate(0), kResultNotReady);
    EXPECT_EQ(zau_timer_count(), 0);
    EXPECT_TRUE(module_objects().empty());
}

}  // namespace
}  // namespace ztest
