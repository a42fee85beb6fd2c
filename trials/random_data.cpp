// Random bytes of the precision trial.
#include "trials/random_data.h"

#include "datagen/generators.h"

namespace zarvin::precision {

void generate_random_data(std::span<std::uint8_t> buf) noexcept { fill_random(buf); }

}  // namespace zarvin::precision
