// How much memory each part of an audit project takes once read, against its compact text: a
// project of QUARROW_PROJECT_ROWS rows (20 000 unless set) is carried to a preview and then to its
// first finalised run, and each part is read alone from its own compact text. A counting hook on
// the C++ allocator gives the live heap of what was read (blocks as the allocator rounds them,
// plus the record itself), the blocks it took, and where their sizes lie.
//
//   build/record_memory [rows]
//
// Memory figures are the heap the record holds after its read, not the reader's transient peak.

#include <mimalloc.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "finalised_project.h"
#include "project/project_population.h"
#include "project/project_preview.h"
#include "records/record_forms_machinery.h"
#include "risk_ledger.h"

namespace {

// The counting hook ------------------------------------------------------------------------------

constexpr std::array<std::size_t, 8> kClassTops = {16, 32, 48, 64, 128, 256, 1024, SIZE_MAX};

// Updated from operator new and delete on whichever thread calls them, hence the atomics. Relaxed
// order is enough because these are plain totals that guard no other data. The live totals run for
// the whole program, the class arrays only while classify is set.
struct Counts {
    std::atomic<std::int64_t> live_bytes{0};
    std::atomic<std::int64_t> live_blocks{0};
    std::atomic<bool> classify{false};
    // Entry i covers sizes above kClassTops[i - 1] up to and including kClassTops[i].
    std::array<std::atomic<std::int64_t>, kClassTops.size()> class_blocks{};
    std::array<std::atomic<std::int64_t>, kClassTops.size()> class_bytes{};
};
// Constant-initialised, so a static initialiser that allocates before main already finds the
// counters at zero.
Counts counts;

// A size equal to a top belongs to that class: 48 gives index 2 and 49 gives index 3. The loop
// needs no bounds check because the last top is SIZE_MAX, which no size exceeds.
std::size_t class_of(std::size_t size) {
    std::size_t i = 0;
    while (size > kClassTops[i]) ++i;
    return i;
}

// Counts the usable size rather than the requested one, because uncounted sees only the pointer
// and must take off exactly what was added here. Null passes through uncounted, leaving the caller
// to throw or to return it.
void* counted(void* p) {
    if (p == nullptr) return p;
    const std::size_t size = mi_usable_size(p);
    counts.live_bytes.fetch_add(static_cast<std::int64_t>(size), std::memory_order_relaxed);
    counts.live_blocks.fetch_add(1, std::memory_order_relaxed);
    if (counts.classify.load(std::memory_order_relaxed)) {
        const std::size_t c = class_of(size);
        counts.class_blocks[c].fetch_add(1, std::memory_order_relaxed);
        counts.class_bytes[c].fetch_add(static_cast<std::int64_t>(size), std::memory_order_relaxed);
    }
    return p;
}

void uncounted(void* p) {
    if (p == nullptr) return;
    // The size has to be read before mi_free, while the block still belongs to the program.
    const std::size_t size = mi_usable_size(p);
    counts.live_bytes.fetch_sub(static_cast<std::int64_t>(size), std::memory_order_relaxed);
    counts.live_blocks.fetch_sub(1, std::memory_order_relaxed);
    // A block that comes and goes while classify is set cancels out, so the class figures are net.
    // One allocated before the window and freed inside it would lower its class without ever
    // having raised it.
    if (counts.classify.load(std::memory_order_relaxed)) {
        const std::size_t c = class_of(size);
        counts.class_blocks[c].fetch_sub(1, std::memory_order_relaxed);
        counts.class_bytes[c].fetch_sub(static_cast<std::int64_t>(size), std::memory_order_relaxed);
    }
    mi_free(p);
}

void* allocate(std::size_t n) {
    // operator new must give a non-null pointer even for zero bytes, so an empty request asks for
    // one.
    void* p = counted(mi_malloc(n == 0 ? 1 : n));
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

// Aligned blocks need no counterpart to uncounted, since mi_free and mi_usable_size take them as
// well.
void* allocate_aligned(std::size_t n, std::align_val_t a) {
    void* p = counted(mi_malloc_aligned(n == 0 ? 1 : n, static_cast<std::size_t>(a)));
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

}  // namespace

// The forms are replaced together, because each delete ends in mi_free and must be handed a
// mimalloc block. Those not listed, such as the aligned nothrow new, forward by default to one
// that is.
void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return counted(mi_malloc(n == 0 ? 1 : n)); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return counted(mi_malloc(n == 0 ? 1 : n)); }
void* operator new(std::size_t n, std::align_val_t a) { return allocate_aligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return allocate_aligned(n, a); }
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { uncounted(p); }
void operator delete(void* p, std::align_val_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::align_val_t) noexcept { uncounted(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { uncounted(p); }

namespace {

using namespace quarrow;
using bench::at;

// Set at the start of main, before any table is printed; the per-row columns divide by it.
std::size_t rows = 0;

// A part of a record, whether held in place or shared.
template <class X>
const auto& part_of(const X& x) {
    // A type with a pointer() member is taken as a holder and dereferenced. The choice must be
    // made at compile time, as a plain record need not have an operator*.
    if constexpr (requires { x.pointer(); })
        return *x;
    else
        return x;
}

// One part read alone from its compact text: the heap it holds and the blocks it took.
struct Measured {
    std::size_t text = 0;
    std::int64_t memory = 0;
    std::int64_t blocks = 0;
};

// Writes the part as text and reads it into a new T, so the figures describe a freshly read
// record, not the one in the project, which is left as it was.
template <class T>
Measured measure(const T& part) {
    Measured m;
    std::string text = records::to_json_compact(part);
    m.text = text.size();
    // Taken after the text exists, so its buffer is in both readings and drops out of the
    // difference.
    const std::int64_t bytes_before = counts.live_bytes.load();
    const std::int64_t blocks_before = counts.live_blocks.load();
    auto read = records::read_json_document<T>(text);
    if (!read) {
        std::fprintf(stderr, "a part does not read back: %s\n", read.error().text().c_str());
        std::abort();
    }
    // Moving the record to the heap brings its own sizeof into the count, and adds one block for
    // it. It must still be alive when the counters are read below.
    auto held = std::make_unique<T>(std::move(*read));
    m.memory = counts.live_bytes.load() - bytes_before;
    m.blocks = counts.live_blocks.load() - blocks_before;
    return m;
}

void print_header(const char* title) {
    std::printf("\n%s (%zu rows)\n", title, rows);
    std::printf("%-38s %12s %12s %7s %12s %10s %10s\n", "part", "text MB", "memory MB", "x text", "heap blocks",
                "text/row", "mem/row");
}

// MB is 1e6 bytes. With 20 000 rows, a part of 10 000 000 text bytes that holds 25 000 000 in
// memory prints 10.00, 25.00, 2.50 times the text, then 500 and 1250 bytes per row.
void print_row(const char* name, const Measured& m) {
    const double per = rows == 0 ? 0 : 1.0 / static_cast<double>(rows);
    std::printf("%-38s %12.2f %12.2f %7.2f %12lld %10.0f %10.0f\n", name, static_cast<double>(m.text) / 1e6,
                static_cast<double>(m.memory) / 1e6,
                m.text == 0 ? 0.0 : static_cast<double>(m.memory) / static_cast<double>(m.text),
                static_cast<long long>(m.blocks), static_cast<double>(m.text) * per,
                static_cast<double>(m.memory) * per);
}

// Where the blocks of a whole project lie by their size, as the allocator rounds them.
void print_block_classes(const records::AuditProject& project) {
    // Written before classify is set, and freed after it is cleared, so the text stays out of the
    // classes.
    std::string text = records::to_json_compact(project);
    for (std::size_t c = 0; c < kClassTops.size(); ++c) {
        counts.class_blocks[c] = 0;
        counts.class_bytes[c] = 0;
    }
    // The window spans the read alone. What the reader frees on the way cancels out, which leaves
    // the blocks still held by the result.
    counts.classify = true;
    auto read = records::read_json_document<records::AuditProject>(text);
    counts.classify = false;
    if (!read) std::abort();
    std::printf("\nHeap blocks of the finalised project read from its text, by size\n");
    std::printf("%-12s %14s %12s %10s\n", "block size", "blocks", "MB", "per row");
    // The top of the class before, from which the labels are made: 1-16, 17-32 and so on to
    // 257-1024, then > 1024 for the open last class.
    std::size_t low = 0;
    for (std::size_t c = 0; c < kClassTops.size(); ++c) {
        char label[32];
        if (kClassTops[c] == SIZE_MAX)
            std::snprintf(label, sizeof label, "> %zu", low);
        else
            std::snprintf(label, sizeof label, "%zu-%zu", low + 1, kClassTops[c]);
        std::printf("%-12s %14lld %12.2f %10.1f\n", label, static_cast<long long>(counts.class_blocks[c].load()),
                    static_cast<double>(counts.class_bytes[c].load()) / 1e6,
                    static_cast<double>(counts.class_blocks[c].load()) / static_cast<double>(rows));
        low = kClassTops[c];
    }
}

// sizeof leaves out the heap a record owns; that part shows only in the tables above.
void print_sizes() {
    std::printf(
        "\nIn-place sizes (bytes): std::string %zu, ImportedRow %zu, NormalizedFields %zu, PopulationLine %zu, "
        "PopulationUnit %zu, SourceIdentity %zu\n",
        sizeof(std::string), sizeof(records::ImportedRow), sizeof(records::NormalizedFields),
        sizeof(records::PopulationLine), sizeof(records::PopulationUnit), sizeof(records::SourceIdentity));
}

}  // namespace

int main(int argc, char** argv) {
    // An argument on the command line wins over the environment variable.
    rows = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : bench::rows_from_environment("QUARROW_PROJECT_ROWS", 20000);

    records::AuditProject p =
        bench::accepted_project(rows, bench::whole_ledger_facts(), bench::all_rule_kinds().methodology.audit_objective);
    records::PopulationDefinition definition;
    definition.sampling_unit = records::SamplingUnitKind::line;
    bench::must(project::build_project_population(p, definition, "auditor", at("2025-03-02T10:00:00Z")), "build");
    bench::configure_random_draw(p, bench::all_rule_kinds(), at("2025-03-02T11:00:00Z"));
    bench::must(project::preview_project_selection(p, "auditor", at("2025-03-02T12:00:00Z")), "preview");

    // Measured before finalising, which changes the project. Indented parts lie inside the one
    // above them, so the rows do not add up to a total.
    print_header("Previewed project");
    print_row("project", measure(p));
    print_row("  acceptedImport", measure(*p.accepted_import));
    print_row("    its rows", measure(p.accepted_import->import_result.rows));
    print_row("  population", measure(*p.population));
    print_row("  currentPreview", measure(*p.current_preview));
    print_row("  history", measure(p.history));

    bench::must(project::finalise_project_selection(p, {"run-1", "auditor", "2025-03-02T13:00:00Z", std::nullopt},
                                                    std::nullopt),
                "finalise");
    // Refers into the project's own list, so the project must not change while the rows below use
    // it.
    const records::FinalisedSelectionSnapshot& s = p.finalised_snapshots.front();
    print_header("Finalised project");
    print_row("project", measure(p));
    print_row("  acceptedImport", measure(*p.accepted_import));
    print_row("  population", measure(*p.population));
    print_row("  snapshot", measure(s));
    // The snapshot may hold its import and population through a holder, so part_of reaches the
    // record itself. Each row is a separate read, so these show their full size here as well as
    // under the project.
    print_row("    acceptedImport", measure(part_of(s.accepted_import)));
    print_row("    population", measure(part_of(s.population)));
    print_row("    selectionPreview", measure(s.selection_preview));
    print_row("    sampleRun", measure(s.sample_run));
    print_row("  history", measure(p.history));

    print_block_classes(p);
    print_sizes();
    return 0;
}
