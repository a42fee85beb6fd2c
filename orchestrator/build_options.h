// The orchestrator's build options, read in this one place. ORCH_GMP_ENTROPY gives the
// segment encoder the 256-bit entropy; ORCH_PHASE2 adds the pattern path and needs it.
#pragma once

#if defined(ORCH_PHASE2) && !defined(ORCH_GMP_ENTROPY)
#error "ORCH_PHASE2 requires ORCH_GMP_ENTROPY"
#endif

namespace zarvin {

#if defined(ORCH_GMP_ENTROPY)
inline constexpr bool kOrchGmpEntropy = true;
#else
inline constexpr bool kOrchGmpEntropy = false;
#endif

#if defined(ORCH_PHASE2)
inline constexpr bool kOrchPhase2 = true;
#else
inline constexpr bool kOrchPhase2 = false;
#endif

}  // namespace zarvin
