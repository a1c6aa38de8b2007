/*
 * Maps ground colour inputs to RGBA: paint names to fixed colours, brightness through one curve
 * per channel whose end value depends on whether the type begins with "blue", and variation
 * numbers to fixed RGB presets.
 */
#include "generation/tmairport_pd_colors.h"

namespace {

constexpr float kPaint = 180.0f / 255.0f;

bool BeginsWithBlue(std::string_view type) {
    // A type shorter than four characters cannot begin with "blue"; only A to Z are lowered, so
    // the test ignores ASCII case.
    if (type.size() < 4) return false;
    for (int i = 0; i < 4; ++i) {
        char c = type[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != "blue"[i]) return false;
    }
    return true;
}

// The colour for the curve input c (c = 0 black, c = 1 the channel constants).
vector4_float32 BaseColorFromCurve(std::string_view type, float c) {
    const bool blue = BeginsWithBlue(type);
    const float k_r = blue ? 185.0f / 255.0f : 195.0f / 255.0f;
    const float k_b = blue ? 215.0f / 255.0f : 205.0f / 255.0f;
    const auto channel = [c](float k) {
        // At c = 1, d = k / (4 - 3k) and 4d / (3d + 1) comes out as exactly k; at c = 0 the
        // channel is 0.
        const float d = c * k / (4.0f - 3.0f * k);
        return 4.0f * d / (3.0f * d + 1.0f);
    };
    // The same curve with k = 200/255 folded in (4d ≈ 1.9047619 c, 3d ≈ 1.4285715 c), so green is
    // alike for every type.
    const float green = c * 1.9047619f / (c * 1.4285715f + 1.0f);
    return {channel(k_r), green, channel(k_b), 1.0f};
}

constexpr vector4_float32 Rgb255(float r, float g, float b) {
    return {r / 255.0f, g / 255.0f, b / 255.0f, 1.0f};
}

}  // namespace

vector4_float32 ColorFromName(std::string_view name) {
    if (name == "black") return {18.0f / 255.0f, 18.0f / 255.0f, 18.0f / 255.0f, 1.0f};
    if (name == "red") return {kPaint, 0.1f, 0.1f, 1.0f};
    if (name == "yellow") return {kPaint, kPaint, 0.1f, 1.0f};
    if (name == "green") return {0.1f, kPaint, 0.1f, 1.0f};
    if (name == "blue") return {0.1f, 0.1f, kPaint, 1.0f};
    return {kPaint, kPaint, kPaint, 1.0f};
}

vector4_float32 BaseColorFromBrightness(std::string_view type, double brightness) {
    const float x = static_cast<float>(brightness);
    // x (0.8 x + 0.2) keeps 0 at 0 and 1 at 1; x = 0.5 gives c = 0.3.
    return BaseColorFromCurve(type, x * (0.8f * x + 0.2f));
}

vector4_float32 BaseColorFromBrightnessLevel(std::string_view type, int32_t level) {
    const float n = static_cast<float>(level);
    // x (0.8 x + 0.2) at x = (n + 0.5) / 8, multiplied out.
    const float c = ((0.125f * n + 0.0625f) * n) * 0.1f + 0.00625f * n + (0.025f * n + 0.0125f + 0.003125f);
    return BaseColorFromCurve(type, c);
}

vector4_float32 BaseColorFromVariation(int32_t variation) {
    switch (variation) {
        case 1:
            return Rgb255(75, 107, 85);
        case 2:
            return Rgb255(47, 77, 73);
        case 3:
            return Rgb255(76, 116, 76);
        case 4:
            return Rgb255(118, 156, 97);
        case 5:
            return Rgb255(60, 112, 106);
        default:
            return Rgb255(88, 107, 76);
    }
}
