// Paint marks: bristle strokes, round dabs and chalk, drawn as paint cover (0 none .. 1 full).
#pragma once

#include <vector>

#include "assets/generate/core.h"

namespace assets::gen {

struct Point {
    double x = 0, y = 0;
};

struct StrokeSpec {
    std::vector<Point> path;  // centre line through these points (a smooth curve), at least two
    double width = 40;        // full width in the middle
    double taperStart = 0.12;  // share of the length over which the stroke widens at its start
    double taperEnd = 0.25;    // and narrows at its end
    int bristles = 60;
    double bristleRadius = 1.2;  // radius of one bristle's trace in pixels
    double loadStart = 1.0, loadEnd = 0.55;  // paint carried at the start and at the end
    double dryness = 0.25;  // 0 wet and even .. 1 dry, broken, streaky
    double raggedness = 0.12;  // wobble of the stroke's sides
    double body = 0.35;  // solid paint under the bristles (0 = bristle traces only)
    double gain = 2.2;   // how fast overlapping traces saturate
    bool wrap = false;
};

// Adds one stroke's paint to `sum` (saturate afterwards with Saturate(p, spec.gain) or combine).
void AddBristleStroke(Plane& sum, const StrokeSpec& spec, Rng& rng);
// One stroke alone: the cover plane of its own, already saturated.
void PaintBristleStroke(Plane& cover, const StrokeSpec& spec, Rng& rng);

// A round dab seen from above: bristle tips packed in a ragged disc, denser in the middle.
void PaintDab(Plane& cover, double cx, double cy, double radius, double density, Rng& rng, uint32_t seed);

// Chalk or pastel: the cover only where the paper's tooth catches it.
void ApplyChalkGrain(Plane& cover, double pressure, double grainScale, uint32_t seed);

}  // namespace assets::gen
