// The sample run: its 34 members through every written form and reader, the three optional
// members, and the record fingerprint over the run with that member emptied.
#include "records/sample_run_records.h"

#include <gtest/gtest.h>

#include "platform/hashing.h"
#include "support/record_helpers.h"
#include "support/selection_samples.h"

namespace quarrow::records {
namespace {

using test::array_form;
using test::compact;
using test::pretty;
using test::saved;
using test::via_text;
using test::via_value;
using test::with_member;

using Case = test::FormCase;

// In a case the first text is what gets read. The second is either the compact text written back
// or the reader's error message, so one table can hold accepted and refused input side by side.
void expect_cases(std::initializer_list<Case> cases) { test::expect_text_and_value<SampleRun>(cases); }

// The reading cases below are made by changing a member or two of this text. An accepted case
// expects kRun itself or kRun with the same change, so input and expectation move together when
// full_run changes.
const std::string kRun = compact(test::full_run());

// A first finalisation of a random selection: no prior run, no plan, no override.
SampleRun first_run() {
    SampleRun r = test::full_run();
    r.revision = 1;
    r.prior_run_id.reset();
    r.mus_plan.reset();
    r.firm_policy_override.reset();
    // A random method goes with the emptied mus_plan, so the run does not name a monetary unit
    // selection without holding its plan.
    r.sampling_plan = test::plan_with(SamplingMethod::Random{25});
    // This has to come last. The fingerprint covers the members set above, so changing the
    // revision or the plan after this line would leave a stale value, and the comparison that ends
    // OptionalMembers would fail.
    r.record_fingerprint = sample_run_record_fingerprint(r);
    return r;
}

TEST(SampleRunForms, FullRunThroughEveryFormAndReader) {
    const SampleRun run = test::full_run();
    // Pieces of the text are matched rather than the whole. This one pins the order of the leading
    // members, and the searches below span the boundary between neighbours, so a member written in
    // between or out of order breaks the match.
    EXPECT_TRUE(kRun.starts_with(R"({"sampleRunVersion":"audit-sample-run-v2","importVersion":)"
                                 R"("audit-import-preflight-v3","populationVersion":"audit-population-v4",)"
                                 R"("riskEngineVersion":"audit-risk-engine-v3",)"
                                 R"("selectionEngineVersion":"sha256-counter-fisher-yates-v1","state":"finalised",)"
                                 R"("runId":"run-2024-07-02-b","revision":2,"priorRunId":"run-2024-07-02-a",)"
                                 R"("actor":"A. Auditor","finalisedAt":"2024-07-02T16:45:00+02:00",)"));
    EXPECT_NE(kRun.find(R"("seed":"00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff",)"
                        R"("samplingUnit":"journal","riskConfig":{"configVersion":"audit-risk-config-ui-v1",)"),
              std::string::npos);
    EXPECT_NE(kRun.find(R"("samplingPlan":{"planVersion":"audit-sampling-plan-ui-v1",)"), std::string::npos);
    EXPECT_NE(
        kRun.find(R"("reconciles":true}},"musPlan":)" + std::string(test::kDebitMusPlan) + R"(,"selectedUnits":[)"),
        std::string::npos);
    // The piece runs from the bracket that closes the list before it to the run's own closing
    // brace, which fixes the override, the disclaimer and the fingerprint as the last three
    // members, in that order.
    EXPECT_NE(kRun.find(R"(],"firmPolicyOverride":{"actor":"C. Partner","reason":"Difference is a known cut-off )"
                        R"(item","policyReference":"Firm policy 7.3","authorizedAt":"2024-07-02T16:40:00+02:00"},)"
                        R"("disclaimer":")" +
                        std::string(PROFESSIONAL_JUDGEMENT_DISCLAIMER) + R"(","recordFingerprint":")" +
                        run.record_fingerprint + R"("})"),
              std::string::npos);
    test::expect_round_trip(run);
    // The array form carries values by position, without names. Both readers must turn it back
    // into the object text, so a value taken from the wrong position shows up as an error or as a
    // changed member.
    const std::string array = array_form(kRun);
    EXPECT_EQ(via_text<SampleRun>(array), kRun);
    EXPECT_EQ(via_value<SampleRun>(array), kRun);
    EXPECT_EQ(compact(SampleRun::read_json(pretty(run)).value()), kRun);
    // The saved form orders members by key, so the reader meets them in another order than the
    // wire order. The result is still kRun, because the order of the output comes from the writer
    // and not from the input.
    EXPECT_EQ(compact(SampleRun::from_json_value(platform::parse_json(saved(run)).value()).value()), kRun);
    const std::string p = pretty(run);
    EXPECT_EQ(pretty(SampleRun::read_json(p).value()), p);
    EXPECT_EQ(saved(SampleRun::from_json_value(platform::parse_json(saved(run)).value()).value()), saved(run));
    EXPECT_TRUE(p.starts_with("{\n  \"sampleRunVersion\": \"audit-sample-run-v2\",\n"));
    EXPECT_NE(p.find("\n  \"revision\": 2,\n  \"priorRunId\": \"run-2024-07-02-a\",\n"), std::string::npos);
    EXPECT_TRUE(p.ends_with("\n  \"recordFingerprint\": \"" + run.record_fingerprint + "\"\n}"));
    // One level deeper inside the snapshot that holds it.
    std::string nested;
    // The last argument is the depth of the object. Its members are indented (2 + 1) * 2 = 6
    // spaces and its closing brace 2 * 2 = 4. The opening brace gets no indent, so it can follow a
    // member name on the same line.
    write_json_pretty(run, nested, 2);
    EXPECT_TRUE(nested.starts_with("{\n      \"sampleRunVersion\": "));
    EXPECT_TRUE(nested.ends_with("\"\n    }"));
}

TEST(SampleRunForms, OptionalMembers) {
    const SampleRun run = first_run();
    const std::string c = compact(run);
    // Absent members are written in two ways: priorRunId and firmPolicyOverride stay as null,
    // while musPlan is left out, which puts selectedUnits straight after the reconciliation. The
    // fingerprint is taken over this text, so changing either habit changes the fingerprint of a
    // run that lacks the member.
    EXPECT_NE(c.find(R"("revision":1,"priorRunId":null,"actor":)"), std::string::npos);
    EXPECT_NE(c.find(R"("reconciles":true}},"selectedUnits":[)"), std::string::npos);
    EXPECT_EQ(c.find("musPlan"), std::string::npos);
    EXPECT_EQ(pretty(run).find("musPlan"), std::string::npos);
    EXPECT_NE(c.find(R"(,"firmPolicyOverride":null,"disclaimer":)"), std::string::npos);
    EXPECT_NE(pretty(run).find("\n  \"firmPolicyOverride\": null,\n"), std::string::npos);
    test::expect_round_trip(run);

    // Without the three members, or with them null: one run, one text, one record fingerprint.
    const std::string without =
        with_member(with_member(with_member(c, "priorRunId", std::nullopt), "firmPolicyOverride", std::nullopt),
                    "musPlan", std::nullopt);
    // The compact text already has null for the other two members, so adding a null musPlan makes
    // all three null.
    const std::string with_nulls = with_member(c, "musPlan", "null");
    EXPECT_EQ(without.find("priorRunId"), std::string::npos);
    EXPECT_NE(with_nulls.find(R"("musPlan":null)"), std::string::npos);
    expect_cases({{without, c}, {with_nulls, c}});
    const SampleRun a = SampleRun::read_json(without).value();
    const SampleRun b = SampleRun::from_json_value(platform::parse_json(with_nulls).value()).value();
    EXPECT_EQ(a, b);
    // The fingerprint is computed from the run as read, not from the text it came in, so both
    // spellings hash alike and match the value that first_run stored.
    EXPECT_EQ(sample_run_record_fingerprint(a), sample_run_record_fingerprint(b));
    EXPECT_EQ(sample_run_record_fingerprint(a), run.record_fingerprint);
}

TEST(SampleRunForms, RecordFingerprintOverTheRunWithItEmptied) {
    const SampleRun run = test::full_run();
    SampleRun emptied = run;
    // Clearing the value keeps the member in the hashed text, in last place. Leaving the member
    // out would hash a different text and give a different fingerprint.
    emptied.record_fingerprint.clear();
    const std::string input = compact(emptied);
    EXPECT_TRUE(input.ends_with(R"(,"recordFingerprint":""})"));
    EXPECT_EQ(run.record_fingerprint, platform::sha256_hex(input));
    // SHA-256 yields 32 bytes, and two hex digits for each make 64 characters.
    EXPECT_EQ(run.record_fingerprint.size(), 64u);
    // Whatever the member holds does not enter its own fingerprint; every other member does.
    SampleRun tampered = run;
    tampered.record_fingerprint = "x";
    EXPECT_EQ(sample_run_record_fingerprint(tampered), run.record_fingerprint);
    // The copy still holds "x" as its fingerprint, which was just shown not to matter, so the
    // difference comes from this stratum amount alone.
    tampered.strata[0].selected_absolute_value = "310.0";
    EXPECT_NE(sample_run_record_fingerprint(tampered), run.record_fingerprint);
    SampleRun reordered = run;
    // Swapping two issues keeps the same set but changes the text, so list order is part of what
    // the fingerprint covers. The run needs at least five issues here, and the two swapped must
    // differ.
    std::swap(reordered.issues[3], reordered.issues[4]);
    EXPECT_NE(sample_run_record_fingerprint(reordered), run.record_fingerprint);
}

TEST(SampleRunForms, ReadingRules) {
    const std::string unit_kinds = "one of `line`, `journal`, `document`, `custom`";
    // The largest revision is 2^32 - 1 = 4294967295, and the next integer is refused. A number
    // with a fraction or an exponent counts as floating point even when it is whole, so 1e0 is
    // reported as 1.0. An enum value may also come as an object with one member holding null, and
    // is written back as a plain string.
    expect_cases({
        // Revision: an unsigned 32-bit integer.
        {with_member(kRun, "revision", "4294967295"), with_member(kRun, "revision", "4294967295")},
        {with_member(kRun, "revision", "4294967296"), "invalid value: integer `4294967296`, expected u32"},
        {with_member(kRun, "revision", "-1"), "invalid value: integer `-1`, expected u32"},
        {with_member(kRun, "revision", "1.0"), "invalid type: floating point `1.0`, expected u32"},
        {with_member(kRun, "revision", "1e0"), "invalid type: floating point `1.0`, expected u32"},
        {with_member(kRun, "revision", "\"2\""), "invalid type: string \"2\", expected u32"},
        // Unknown members skipped, names compared whole and case-sensitively.
        {with_member(kRun, "pairId", R"({"debit":[1,2]})"), kRun},
        {with_member(with_member(kRun, "runId", std::nullopt), "RunId", R"("run-1")"), "missing field `runId`"},
        // The first missing required member in table order; the optional ones skipped.
        {with_member(with_member(kRun, "disclaimer", std::nullopt), "sampleRunVersion", std::nullopt),
         "missing field `sampleRunVersion`"},
        {with_member(with_member(with_member(kRun, "priorRunId", std::nullopt), "musPlan", std::nullopt),
                     "recordFingerprint", std::nullopt),
         "missing field `recordFingerprint`"},
        {with_member(kRun, "issues", std::nullopt), "missing field `issues`"},
        {with_member(kRun, "selectedUnits", "null"), "invalid type: null, expected a sequence"},
        // Member values.
        {with_member(kRun, "priorRunId", "7"), "invalid type: integer `7`, expected a string"},
        {with_member(kRun, "runId", "null"), "invalid type: null, expected a string"},
        {with_member(kRun, "state", R"("preview")"), with_member(kRun, "state", R"("preview")")},
        {with_member(kRun, "state", R"({"finalised":null})"), kRun},
        {with_member(kRun, "state", R"("finalized")"),
         "unknown variant `finalized`, expected `preview` or `finalised`"},
        {with_member(kRun, "samplingUnit", R"("row")"), "unknown variant `row`, expected " + unit_kinds},
        {with_member(kRun, "samplingUnit", R"({"journal":null})"), kRun},
        {with_member(kRun, "firmPolicyOverride", "{}"), "missing field `actor`"},
        {with_member(kRun, "importDecisions", R"({"userExclusions":[]})"),
         "missing field `structuralInclusionOverrides`"},
        // Nested readers' errors pass through.
        {with_member(
             kRun, "samplingPlan",
             with_member(compact(test::mus_sampling_plan()), "algorithm", R"("sha256-counter-fisher-yates-v1")")),
         "unknown variant `sha256-counter-fisher-yates-v1`, expected `sha256_counter_fisher_yates_v1`"},
        {with_member(kRun, "riskConfig", "[]"), "invalid length 0, expected struct RiskConfig with 3 elements"},
        {"[]", "invalid length 0, expected struct SampleRun with 35 elements"},
        {R"("run")", "invalid type: string \"run\", expected struct SampleRun"},
    });
    // Dropping the opening brace of kRun lets the new member go first, so the original one becomes
    // the repeat. In the second case the first value is null: having been given is tracked apart
    // from the value, so null does not leave room for a later one.
    EXPECT_EQ(via_text<SampleRun>(R"({"runId":"r",)" + kRun.substr(1)), "duplicate field `runId`");
    EXPECT_EQ(via_text<SampleRun>(R"({"firmPolicyOverride":null,)" + kRun.substr(1)),
              "duplicate field `firmPolicyOverride`");
}

TEST(SampleRunForms, ArrayForm) {
    // The first run, with null at positions 8, 25 and 30.
    const std::string c = compact(first_run());
    const platform::JsonValue object = test::in_order(c);
    std::vector<std::string> elements;
    for (const auto& [key, value] : object.as_object()) {
        // Elements are read by position, so the gap has to be filled. Without this null,
        // selectedUnits would land at position 25 and the elements after it would each be read as
        // the member before their own.
        if (key == "selectedUnits") elements.push_back("null");  // musPlan, left out of the object
        std::string e;
        platform::write_json_value(value, e);
        elements.push_back(e);
    }
    // The object has 32 members, and the null added for musPlan makes 33. The two optional
    // trailing elements bring the full length to the 35 named in the messages.
    ASSERT_EQ(elements.size(), 33u);
    EXPECT_EQ(elements[8], "null");
    EXPECT_EQ(elements[25], "null");
    EXPECT_EQ(elements[30], "null");
    // The count must not exceed the 33 elements held, since they are indexed without a bounds
    // check.
    auto first = [&](std::size_t n) {
        std::string out = "[";
        for (std::size_t i = 0; i < n; ++i) out += (i ? "," : "") + elements[i];
        return out + "]";
    };
    // The length reported is the position where reading stopped, which can differ from the number
    // of elements. With 25 elements the list ends just before musPlan, which is then taken as
    // absent, so reading fails at 26. With 8 it ends before priorRunId, which an object may leave
    // out but an array may not, so reading fails at 8.
    expect_cases({
        {first(33), c},
        {first(32), "invalid length 32, expected struct SampleRun with 35 elements"},
        {first(26), "invalid length 26, expected struct SampleRun with 35 elements"},
        {first(25), "invalid length 26, expected struct SampleRun with 35 elements"},
        {first(24), "invalid length 24, expected struct SampleRun with 35 elements"},
        {first(8), "invalid length 8, expected struct SampleRun with 35 elements"},
    });
    // The last two elements, the section's other side and the unusual-sign rule's reading, may be
    // left off or be null.
    expect_cases({{first(33).substr(0, first(33).size() - 1) + ",null]", c}});
    expect_cases({{first(33).substr(0, first(33).size() - 1) + ",null,null]", c}});
    // One element too many is noticed differently by the two readers. The text reader has taken
    // its 35 elements and finds more text where the bracket should close, while the value reader
    // holds the whole array and can report its length of 36.
    const std::string thirty_six = first(33).substr(0, first(33).size() - 1) + ",null,null,null]";
    EXPECT_EQ(via_text<SampleRun>(thirty_six), "trailing characters");
    EXPECT_EQ(via_value<SampleRun>(thirty_six), "invalid length 36, expected fewer elements in array");
}

}  // namespace
}  // namespace quarrow::records
