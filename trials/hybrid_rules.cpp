// Pipeline conditions and dispatch rules of the hybrid preprocessing trial.
#include "trials/hybrid_rules.h"

namespace zarvin::hybrid {
namespace {

// The statistics are single precision; the rules compare them widened to double
// against double constants (except the 0.5 test), which decides values such as 0.3f.
double widen(float v) noexcept { return static_cast<double>(v); }

}  // namespace

bool pipeline_admitted(Pipeline pipeline, const DataStats& s) noexcept {
  // Widening settles the borderline cases: 0.3f becomes about 0.30000001 and passes a strict test
  // against 0.3.
  const double corr = widen(s.correlation);
  const double rep = widen(s.repetition);
  switch (pipeline) {
    case Pipeline::kGzip:
      return true;
    case Pipeline::kDelta:
      return corr > kDeltaCorrelation;
    case Pipeline::kRle:
      return rep > kRleRepetition;
    case Pipeline::kDeltaRle:
      // The repetition bound is lower here than for RLE alone: correlation 0.4 with repetition
      // 0.25 admits this chain but not kRle.
      return corr > kDeltaCorrelation && rep > kDeltaRleRepetition;
    case Pipeline::kRleDelta:
      return rep > kRleRepetition && corr > kRleDeltaCorrelation;
  }
  return false;
}

Dispatch select_dispatch(const DataStats& s) noexcept {
  // Tested first, so high entropy overrides the other statistics. 7.95f widens to about 7.9499998
  // and is therefore not skipped.
  if (widen(s.entropy) >= kSkipEntropy) return Dispatch::kSkip;
  // Must come before the plain repetition rule, which would otherwise catch these data sets too.
  if (widen(s.repetition) >= kDispatchRepetition && widen(s.correlation) >= kDispatchDeltaRleCorrelation)
    return Dispatch::kDeltaRleGzip;
  // Repetition outranks correlation: 0.4 with correlation 0.55 picks RLE, although the next rule
  // would accept that correlation.
  if (widen(s.repetition) >= kDispatchRepetition) return Dispatch::kRleGzip;
  // 0.5 is exact in both precisions, so this test needs no widening.
  if (s.correlation >= kDispatchDeltaCorrelation) return Dispatch::kDeltaGzip;
  return Dispatch::kPureGzip;
}

const char* dispatch_name(Dispatch d) noexcept {
  switch (d) {
    case Dispatch::kSkip:
      return "Non-Action (skip)";
    case Dispatch::kDeltaRleGzip:
      return "Delta→RLE→Gzip";
    case Dispatch::kRleGzip:
      return "RLE→Gzip";
    case Dispatch::kDeltaGzip:
      return "Delta→Gzip";
    case Dispatch::kPureGzip:
      return "Pure Gzip";
  }
  return "";
}

std::optional<Pipeline> dispatch_pipeline(Dispatch d) noexcept {
  switch (d) {
    case Dispatch::kSkip:
      return std::nullopt;
    case Dispatch::kDeltaRleGzip:
      return Pipeline::kDeltaRle;
    case Dispatch::kRleGzip:
      return Pipeline::kRle;
    case Dispatch::kDeltaGzip:
      return Pipeline::kDelta;
    case Dispatch::kPureGzip:
      return Pipeline::kGzip;
  }
  return std::nullopt;
}

bool beats_baseline(float relative) noexcept { return relative > 1.0f; }

}  // namespace zarvin::hybrid
