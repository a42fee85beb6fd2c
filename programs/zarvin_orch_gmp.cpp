// zarvin_orch_gmp: the orchestrator's test run with the 256-bit entropy.
#include "orchestrator/segment_options.h"
#include "programs/orchestrator_run.h"

int main() { return zarvin::run_orchestrator_test(zarvin::kGmpSegments); }
