// Prints a digest of the C library's own maths results (sin, cos, tan, asin, acos, atan, atan2, exp, log,
// pow in double and float) over a few hundred thousand arguments. Run with and without GLIBC_TUNABLES
// masking processor features, it shows whether the mask reaches the code the C library picks: the digests
// differ where it does. Links nothing of the engine, so that the calls stay the C library's.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

uint64_t g_digest = 1469598103934665603ull;  // FNV-1a

template <typename T>
void Mix(T value) {
    unsigned char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    for (unsigned char b : bytes) g_digest = (g_digest ^ b) * 1099511628211ull;
}

}  // namespace

int main() {
    for (int i = 1; i <= 200000; ++i) {
        const double x = i * 0.000731 - 40.0;
        const double u = (i % 2001) / 1000.0 - 1.0;  // [-1, 1]
        Mix(std::sin(x));                            // check-maths: allow
        Mix(std::cos(x));                            // check-maths: allow
        Mix(std::tan(x));                            // check-maths: allow
        Mix(std::asin(u));                           // check-maths: allow
        Mix(std::acos(u));                           // check-maths: allow
        Mix(std::atan(x));                           // check-maths: allow
        Mix(std::atan2(x, u));                       // check-maths: allow
        Mix(std::exp(x / 8));                        // check-maths: allow
        Mix(std::log(i * 0.37));                     // check-maths: allow
        Mix(std::pow(i * 0.0013, u * 3));            // check-maths: allow
        const float f = static_cast<float>(x);
        Mix(std::sin(f));                                      // check-maths: allow
        Mix(std::exp(f / 8));                                  // check-maths: allow
        Mix(std::log(static_cast<float>(i) * 0.37f));          // check-maths: allow
        Mix(std::pow(static_cast<float>(i) * 0.0013f, 1.7f));  // check-maths: allow
    }
    std::printf("%016llx\n", static_cast<unsigned long long>(g_digest));
    return 0;
}
