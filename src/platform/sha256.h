#pragma once
// SHA-256 (FIPS 180-4), for names that must not collide even when chosen by someone hostile.
#include <array>
#include <cstdint>
#include <string_view>

namespace glemu {

std::array<std::uint8_t, 32> Sha256(std::string_view bytes);

}  // namespace glemu
