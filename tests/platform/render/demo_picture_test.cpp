// Draws one busy frame with every feature of the render backend and writes it beside the build
// (render_demo.png) to be looked at. It asserts only that the picture was written.

#include "render_fixture.h"

#include "platform/core/random.h"
#include "platform/render/draw_list.h"
#include "platform/render/particles.h"
#include "platform/render/renderer.h"

#include <gtest/gtest.h>

#include <memory>

namespace qv {
namespace {

// The generator sits behind a shared pointer, so it outlives this call and copies of the returned
// function draw from one common sequence. A fixed seed gives the same numbers on each run.
std::function<float()> seeded(uint64_t seed) {
    auto rng = std::make_shared<Random>(seed);
    return [rng] { return rng->unit(); };
}

// Collects the world in a draw list, renders it through a camera, draws text and panels over it in
// screen space and saves the result.
TEST(DemoPicture, WritesACompositionToLookAt) {
    auto r = test::offscreen(540, 960);
    ASSERT_TRUE(r);
    Renderer& g = *r;

    ParticleSettings sparks;
    sparks.rateOverTime = 60.0f;
    sparks.bursts = {{0.0f, 80}};
    sparks.lifetimeMin = 0.8f;
    sparks.lifetimeMax = 1.6f;
    sparks.speedMin = 2.0f;
    sparks.speedMax = 5.0f;
    sparks.coneAngle = 35.0f;
    sparks.gravity = {0.0f, -6.0f};
    sparks.sizeMin = 0.15f;
    sparks.sizeMax = 0.35f;
    sparks.endSizeScale = 0.3f;
    sparks.startColor = Color(1.0f, 0.85f, 0.2f, 1.0f);
    sparks.endColor = Color(1.0f, 0.2f, 0.1f, 0.0f);
    ParticleEmitter fountain(sparks, seeded(11));
    fountain.setPosition({-1.2f, -4.6f});
    // Starts as a copy, so the particle sizes and the end scale carry over from the sparks; only
    // what makes it a ring is changed.
    ParticleSettings ring = sparks;
    ring.rateOverTime = 0.0f;
    ring.bursts = {{0.0f, 200}};
    ring.coneAngle = 180.0f;
    ring.gravity = {};
    // Equal minimum and maximum take the randomness out of the speed, and out of the lifetime on
    // the next line, so the burst spreads evenly.
    ring.speedMin = ring.speedMax = 2.0f;
    ring.lifetimeMin = ring.lifetimeMax = 2.0f;
    ring.startColor = Color(0.3f, 1.0f, 0.6f, 1.0f);
    ring.endColor = Color(0.2f, 0.6f, 1.0f, 0.2f);
    ParticleEmitter shell(ring, seeded(12));
    shell.setPosition({2.5f, -5.5f});
    fountain.play();
    shell.play();
    // 50 steps of 0.02 bring both emitters to 1 second before anything is drawn. The ring's
    // particles live for 2 seconds and are still around, while sparks live 0.8 to 1.6, so the
    // early ones are partly gone.
    for (int i = 0; i < 50; ++i) {
        fountain.update(0.02f);
        shell.update(0.02f);
    }

    DrawList world;
    SpriteDraw backdrop;
    backdrop.texture = g.loadTexture("demo/bands");
    backdrop.size = {12.0f, 18.0f};
    backdrop.uvOffset = {0.125f, 0.0f};
    backdrop.color = Color(1.0f, 1.0f, 1.0f, 0.25f);
    // The first number of the key is the layer: backdrop -10, grid -5, sprites 0, debug shapes 1,
    // particles 2. The second orders items within a layer.
    world.addSprite({-10, 0}, backdrop);
    // Grid lines one world unit apart make positions and sizes in the picture easy to check by
    // eye.
    for (int x = -6; x <= 6; ++x) {
        world.addLine({-5, 0}, {static_cast<float>(x), -9.0f}, {static_cast<float>(x), 9.0f}, 1.0f,
                      Color(1, 1, 1, 0.15f));
    }
    for (int y = -9; y <= 9; ++y) {
        world.addLine({-5, 0}, {-6.0f, static_cast<float>(y)}, {6.0f, static_cast<float>(y)}, 1.0f,
                      Color(1, 1, 1, 0.15f));
    }
    const TextureHandle key = g.loadTexture("demo/key");
    // Four copies at x = -3, -1, 1 and 3, turned by 0, 90, 180 and 270 degrees, show the direction
    // of rotation.
    for (int i = 0; i < 4; ++i) {
        SpriteDraw s;
        s.texture = key;
        s.position = {-3.0f + 2.0f * static_cast<float>(i), 5.5f};
        s.size = {1.6f, 1.6f};
        s.rotation = 90.0f * static_cast<float>(i);
        world.addSprite({0, i}, s);
    }
    SpriteDraw big;
    big.texture = key;
    big.position = {0.0f, 1.0f};
    big.size = {5.0f, 5.0f};
    big.rotation = 12.0f;
    world.addSprite({0, 0}, big);
    // Copied for its texture; with rotation reset to 0, the flip is the only change of orientation
    // to see.
    SpriteDraw mirrored = big;
    mirrored.position = {3.6f, 1.6f};
    mirrored.size = {1.6f, 1.6f};
    mirrored.flipX = true;
    mirrored.rotation = 0.0f;
    mirrored.color = Color(0.6f, 0.8f, 1.0f, 0.8f);
    world.addSprite({0, 0}, mirrored);
    SpriteDraw quads;
    quads.texture = g.loadTexture("demo/quadrants.svg");
    quads.position = {-4.0f, 1.6f};
    quads.size = {1.4f, 1.4f};
    quads.rotation = 45.0f;
    world.addSprite({0, 0}, quads);
    SpriteDraw missing;
    // Included so that the picture also shows what is drawn for a texture that cannot be found.
    missing.texture = g.loadTexture("demo/missing_on_purpose");
    missing.position = {-4.0f, -1.5f};
    missing.size = {1.2f, 1.2f};
    world.addSprite({0, 0}, missing);
    // Physics debug shapes above the sprites.
    world.addCircle({1, 0}, {3.5f, -1.5f}, 0.8f, 2.0f, Color(0.2f, 1.0f, 0.3f));
    world.addPolygon({1, 0}, {{-1.5f, -3.5f}, {0.5f, -3.0f}, {1.0f, -1.8f}, {-1.0f, -1.2f}},
                     Color(1.0f, 0.4f, 0.2f, 0.45f));
    // Same four corners as the polygon above, closed into an outline; order 1 puts it over the
    // fill.
    world.addPolyline({1, 1}, {{-1.5f, -3.5f}, {0.5f, -3.0f}, {1.0f, -1.8f}, {-1.0f, -1.2f}}, true, 2.0f,
                      Color(1.0f, 0.6f, 0.3f));
    // Runs from the circle's centre to its rim: 3.5 + 0.8 = 4.3.
    world.addLine({1, 2}, {3.5f, -1.5f}, {4.3f, -1.5f}, 2.0f, Color(0.2f, 1.0f, 0.3f));
    world.addTriangles({1, 0}, {{{-5.0f, -4.0f}, Color(1, 0, 0), {}},
                                {{-3.0f, -4.0f}, Color(0, 1, 0), {}},
                                {{-4.0f, -2.5f}, Color(0, 0, 1), {}}});
    // The emitters are passed by address and stay in scope past world.render, where the list is
    // drawn.
    world.addParticles({2, 0}, &fountain);
    world.addParticles({2, 0}, &shell);

    g.beginFrame();
    // This camera contributes only its background. It comes first, so the game view covers its
    // middle and leaves 4% of the height, about 38 of 960 rows, as a bar above and below.
    CameraView bars;
    bars.background = Color::fromBytes(12, 12, 16);
    g.beginCamera(bars);
    CameraView game;
    // Half the visible height, so 16 units show over 883 rows, and about 9.8 units across. The 12
    // by 18 backdrop and grid therefore reach past the edges.
    game.orthographicSize = 8.0f;
    game.viewport = {0.0f, 0.04f, 1.0f, 0.92f};
    game.background = Color::fromBytes(22, 40, 72);
    world.render(g, game);

    // Begun after the cameras, so the text and panels lie on top of the world.
    g.beginScreen();
    TextStyle title;
    title.size = 34.0f;
    title.hAlign = HAlign::Center;
    title.bold = true;
    g.drawText("Quarvel <color=#FFD23F>render</color> check", title, Rect{0.0f, 52.0f, 540.0f, 50.0f});
    TextStyle panel;
    panel.bestFit = true;
    panel.minSize = 10.0f;
    panel.maxSize = 40.0f;
    panel.hAlign = HAlign::Center;
    panel.vAlign = VAlign::Middle;
    // One box serves the fill, the outline and the text, so any text that does not fit shows
    // against the frame.
    const Rect panelBox{40.0f, 760.0f, 260.0f, 90.0f};
    g.fillRect(panelBox, Color(0.0f, 0.0f, 0.0f, 0.5f));
    g.drawRect(panelBox, 2.0f, Color(1.0f, 1.0f, 1.0f, 0.6f));
    g.drawText("Best fit: this sentence shrinks until it fits the panel", panel, panelBox);
    TextStyle score;
    score.size = 28.0f;
    score.hAlign = HAlign::Right;
    score.color = Color(0.9f, 1.0f, 0.9f);
    g.drawText("Score <b>12</b>\n<color=#FF6B6B>Lives 3</color>", score, Rect{300.0f, 760.0f, 210.0f, 90.0f});
    TextStyle body;
    body.size = 18.0f;
    body.color = Color(1.0f, 1.0f, 1.0f, 0.85f);
    g.drawText("Wrapped text: keys are dragged and turned by quarter turns until the one that fits docks.",
               body, Rect{40.0f, 862.0f, 460.0f, 50.0f});

    const std::string path = test::outputPath("render_demo.png");
    const Status saved = g.saveScreenshot(path);
    ASSERT_TRUE(saved.ok()) << saved.error();
    // Printed so that whoever runs the test can find the picture.
    std::printf("demo picture: %s\n", path.c_str());
}

} // namespace
} // namespace qv
