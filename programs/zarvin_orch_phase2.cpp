// zarvin_orch_phase2: the orchestrator's test run with the 256-bit entropy and the pattern stage.
#include "orchestrator/segment_options.h"
#include "programs/orchestrator_run.h"

int main() { return zarvin::run_orchestrator_test(zarvin::kPhase2Segments); }
