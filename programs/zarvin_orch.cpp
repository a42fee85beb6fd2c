// zarvin_orch: the orchestrator's test run with the single-precision entropy.
#include "orchestrator/segment_options.h"
#include "programs/orchestrator_run.h"

int main() { return zarvin::run_orchestrator_test(zarvin::kFloat32Segments); }
