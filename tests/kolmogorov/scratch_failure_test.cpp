// Both analyses when their scratch difference buffer cannot be allocated: the verdict is
// "no structure", never a crash. This binary replaces the nothrow array new so that a test
// can make it fail; everything else is passed on to the regular allocator.
#include <gtest/gtest.h>

#include <new>

#include "common/entropy_gmp.h"
#include "kolmogorov/analysis_gmp.h"
#include "kolmogorov/analysis_plain.h"
#include "tests/kolmogorov/sequences.h"

namespace {

thread_local bool fail_nothrow_array_new = false;

// Makes every nothrow array allocation on this thread fail while it lives.
struct AllocationFailure {
  AllocationFailure() { fail_nothrow_array_new = true; }
  ~AllocationFailure() { fail_nothrow_array_new = false; }
};

}  // namespace

void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  if (fail_nothrow_array_new) return nullptr;
  try {
    return ::operator new[](n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

namespace zarvin {
namespace {

TEST(ScratchFailure, AnalysesReportNoStructure) {
  // A random walk has no formula but constant-ish differences: a hidden correlation, which
  // only the difference buffer reveals.
  const test::Bytes walk = test::random_walk(1000);
  ASSERT_EQ(analyze_kolmogorov_complexity(walk).structure_type, kStructureHidden);
  ASSERT_TRUE(analyze_kolmogorov_complexity_gmp(walk).has_structure);

  AllocationFailure failing;
  const KolmogorovAnalysis plain = analyze_kolmogorov_complexity(walk);
  EXPECT_EQ(plain.structure_type, kStructureRandom);
  EXPECT_FALSE(plain.is_structured);
  EXPECT_EQ(plain.kolmogorov_estimate, 0.9f);
  const KolmogorovResult gmp = analyze_kolmogorov_complexity_gmp(walk);
  EXPECT_EQ(gmp.pattern_type, PATTERN_NONE);
  EXPECT_FALSE(gmp.has_structure);
  EXPECT_EQ(gmp.kolmogorov_estimate, 0.9f);
  EXPECT_EQ(gmp.shannon_entropy, calculate_entropy_gmp(walk));
  // A formula needs no scratch buffer and is still found.
  EXPECT_EQ(analyze_kolmogorov_complexity_gmp(test::fibonacci(1000)).pattern_type, PATTERN_RECURSIVE);
}

}  // namespace
}  // namespace zarvin
