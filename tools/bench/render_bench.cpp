// The render backend's cost per frame, off-screen at 540x960: 200 tinted sprites, 30 texts and
// two particle systems of 200 particles, through the engine's draw list, renderer and text cache
// (BM_EngineFrame); and SDL drawing the same textures at the same places with one plain
// SDL_RenderCopyF loop (BM_SdlCopyLoop). The overhead ratio is the first median over the second.
// fading:0 keeps every sprite's tint, as most frames do, so the software renderer's ready-made
// copies are reused; fading:1 changes every sprite's alpha every frame, the case they cannot help.
// BM_ComponentFrame draws the same frame through the engine: a whole Engine::frame with the render
// service, a Camera, 200 SpriteRenderers and two ParticleSystem components; the 30 texts go
// through a screen overlay (the UI canvas's way in), as there is no world text component.
// BM_MenuPicturesComeUp: the title menu's two large pictures rasterised from their files against
// read back from the raster cache.

#include "platform/core/random.h"
#include "platform/render/draw_list.h"
#include "platform/render/particles.h"
#include "platform/render/render_components.h"
#include "platform/render/renderer.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace qv;

constexpr int kSprites = 200;
constexpr int kTexts = 30;
constexpr int kParticlesPerSystem = 200;
constexpr float kTextSize = 22.0f;

struct SpriteSpec {
    bool svg;
    Vec2 position;
    float size;
    Color tint;
};

struct TextSpec {
    std::string text;
    Rect box;
};

/// Everything both benchmarks draw, made once with a fixed seed.
struct BenchFrame {
    std::unique_ptr<Renderer> renderer;
    CameraView camera;
    TextureHandle key;
    TextureHandle quadrants;
    std::vector<SpriteSpec> sprites;
    std::vector<TextSpec> texts;
    std::unique_ptr<ParticleEmitter> emitters[2];
    DrawList list;
};

BenchFrame& scene() {
    static BenchFrame* s = [] {
        auto* sc = new BenchFrame();
        RenderTargetOptions options;
        options.size = {540, 960};
        sc->renderer = std::move(Renderer::create(options).value());
        sc->camera.orthographicSize = 5.0f; // 96 pixels per unit
        sc->key = sc->renderer->loadTexture("demo/key");
        sc->quadrants = sc->renderer->loadTexture("demo/quadrants");
        Random rng(2024);
        for (int i = 0; i < kSprites; ++i) {
            // 0.3..0.5 units: 29..48 pixels, the size of board cells and small pieces.
            sc->sprites.push_back(
                SpriteSpec{i % 2 == 0,
                           {rng.range(-2.6f, 2.6f), rng.range(-4.8f, 4.8f)},
                           rng.range(0.3f, 0.5f),
                           Color(rng.range(0.5f, 1.0f), rng.range(0.5f, 1.0f), 1.0f, 1.0f)});
        }
        for (int i = 0; i < kTexts; ++i) {
            const float x = static_cast<float>(i % 3) * 180.0f;
            const float y = static_cast<float>(i / 3) * 90.0f + 20.0f;
            sc->texts.push_back(TextSpec{"Label " + std::to_string(i) + ": " + std::to_string(1000 + 37 * i),
                                         Rect{x + 8.0f, y, 170.0f, 40.0f}});
        }
        for (int e = 0; e < 2; ++e) {
            ParticleSettings p;
            p.maxParticles = kParticlesPerSystem;
            p.rateOverTime = 0.0f;
            p.bursts = {{0.0f, kParticlesPerSystem}};
            p.lifetimeMin = p.lifetimeMax = 1e6f; // keep all 200 alive for the whole run
            p.speedMin = 0.0f;
            p.speedMax = 0.2f;
            p.coneAngle = 180.0f;
            p.spawnRadius = 1.5f;
            p.sizeMin = 0.1f;
            p.sizeMax = 0.2f;
            p.startColor = Color(1.0f, 0.8f, 0.2f, 1.0f);
            p.endColor = Color(1.0f, 0.3f, 0.1f, 0.5f);
            auto rng2 = std::make_shared<Random>(77 + e);
            sc->emitters[e] = std::make_unique<ParticleEmitter>(p, [rng2] { return rng2->unit(); });
            sc->emitters[e]->setPosition({e == 0 ? -1.2f : 1.2f, 0.0f});
            sc->emitters[e]->play();
            sc->emitters[e]->update(1.0f / 60.0f);
        }
        return sc;
    }();
    return *s;
}

/// `fading`: every sprite's alpha changes every frame, so no ready-tinted copy can be reused.
void engineFrame(BenchFrame& s, bool fading, int frame) {
    Renderer& r = *s.renderer;
    for (auto& e : s.emitters) {
        e->update(1.0f / 60.0f);
    }
    s.list.clear();
    for (int i = 0; i < kSprites; ++i) {
        const SpriteSpec& spec = s.sprites[i];
        SpriteDraw d;
        d.texture = spec.svg ? s.key : s.quadrants;
        d.position = spec.position;
        d.size = {spec.size, spec.size};
        d.color = spec.tint;
        if (fading) {
            d.color.a = 0.5f + 0.5f * static_cast<float>((frame + i) % 97) / 97.0f;
        }
        s.list.addSprite({0, i % 7}, d);
    }
    s.list.addParticles({1, 0}, s.emitters[0].get());
    s.list.addParticles({1, 0}, s.emitters[1].get());

    r.beginFrame();
    s.list.render(r, s.camera);
    r.beginScreen();
    TextStyle style;
    style.size = kTextSize;
    for (const TextSpec& t : s.texts) {
        r.drawText(t.text, style, t.box);
    }
    // The software renderer queues commands; the frame's work is done when they run.
    SDL_RenderFlush(r.target().sdlRenderer());
}

void BM_EngineFrame(benchmark::State& state) {
    BenchFrame& s = scene();
    const bool fading = state.range(0) != 0;
    int frame = 0;
    engineFrame(s, fading, frame++); // fill the caches: rasters and text textures are made once
    for (auto _ : state) {
        engineFrame(s, fading, frame++);
    }
    state.counters["sprites"] = static_cast<double>(s.renderer->stats().sprites);
    state.counters["particles"] = static_cast<double>(s.renderer->stats().particles);
    state.counters["texts"] = static_cast<double>(s.renderer->stats().texts);
}
BENCHMARK(BM_EngineFrame)
    ->ArgName("fading")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

/// The same frame as components of a scene, drawn by the render service inside Engine::frame.
struct ComponentScene {
    std::unique_ptr<Engine> engine;
    RenderService* render = nullptr;
    std::vector<SpriteRenderer*> sprites;
    std::vector<ParticleSystem*> systems;
};

ComponentScene& componentScene() {
    static ComponentScene* cs = [] {
        auto* c = new ComponentScene();
        const BenchFrame& specs = scene();
        c->engine = std::make_unique<Engine>();
        RenderServiceOptions options;
        options.target.size = {540, 960};
        c->render = RenderService::install(*c->engine, options).value();
        c->engine->createEmptyScene("Bench");
        GameObject* cameraObject = c->engine->createObject("Main Camera");
        cameraObject->setTag("MainCamera");
        cameraObject->addComponent<Camera>()->setOrthographicSize(5.0f);
        for (int i = 0; i < kSprites; ++i) {
            const SpriteSpec& spec = specs.sprites[i];
            GameObject* o = c->engine->createObject("Sprite " + std::to_string(i));
            o->transform().setPosition(spec.position);
            auto* sprite = o->addComponent<SpriteRenderer>();
            sprite->setSprite(spec.svg ? "demo/key" : "demo/quadrants");
            sprite->setSize({spec.size, spec.size});
            sprite->setColor(spec.tint);
            sprite->setSortingOrder(i % 7);
            c->sprites.push_back(sprite);
        }
        for (int e = 0; e < 2; ++e) {
            GameObject* o = c->engine->createObject("Particles " + std::to_string(e));
            o->transform().setPosition(Vec2{e == 0 ? -1.2f : 1.2f, 0.0f});
            auto* ps = o->addComponent<ParticleSystem>();
            ps->setSortingLayer(1);
            ParticleSettings& p = ps->settings();
            p = specs.emitters[e]->settings();
            c->systems.push_back(ps);
        }
        c->render->addOverlay([](Renderer& r) {
            TextStyle style;
            style.size = kTextSize;
            for (const TextSpec& t : scene().texts) {
                r.drawText(t.text, style, t.box);
            }
        });
        return c;
    }();
    return *cs;
}

void BM_ComponentFrame(benchmark::State& state) {
    ComponentScene& c = componentScene();
    const bool fading = state.range(0) != 0;
    int frame = 0;
    c.engine->frame(1.0f / 60.0f); // start: the particle bursts, rasters and text textures
    for (auto _ : state) {
        if (fading) {
            for (int i = 0; i < kSprites; ++i) {
                Color tint = scene().sprites[i].tint;
                tint.a = 0.5f + 0.5f * static_cast<float>((frame + i) % 97) / 97.0f;
                c.sprites[i]->setColor(tint);
            }
        }
        ++frame;
        c.engine->frame(1.0f / 60.0f);
    }
    state.counters["sprites"] = static_cast<double>(c.render->stats().sprites);
    state.counters["particles"] = static_cast<double>(c.render->stats().particles);
    state.counters["texts"] = static_cast<double>(c.render->stats().texts);
}
BENCHMARK(BM_ComponentFrame)
    ->ArgName("fading")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

/// Plain SDL: textures of the same pixel sizes the engine draws with, one RenderCopyF each.
struct Baseline {
    SDL_Texture* key = nullptr;
    SDL_Texture* quadrants = nullptr;
    SDL_Texture* dot = nullptr;
    std::vector<SDL_Texture*> texts;
    std::vector<SDL_FRect> textRects;
};

SDL_Texture* fromSurface(SDL_Renderer* r, SDL_Surface* s) {
    SDL_Texture* t = SDL_CreateTextureFromSurface(r, s);
    SDL_FreeSurface(s);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    return t;
}

Baseline& baseline() {
    static Baseline* b = [] {
        auto* bl = new Baseline();
        BenchFrame& s = scene();
        SDL_Renderer* r = s.renderer->target().sdlRenderer();
        const std::string root = s.renderer->assetRoots().front();
        // The engine rasterises the 128-pixel key at its 0.5 size bucket for these sizes.
        SDL_RWops* rw = SDL_RWFromFile((root + "/sprites/demo/key.svg").c_str(), "rb");
        bl->key = fromSurface(r, IMG_LoadSizedSVG_RW(rw, 64, 64));
        SDL_RWclose(rw);
        bl->quadrants = fromSurface(r, IMG_Load((root + "/sprites/demo/quadrants.png").c_str()));
        SDL_Surface* dot = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_FillRect(dot, nullptr, SDL_MapRGBA(dot->format, 255, 255, 255, 200));
        bl->dot = fromSurface(r, dot);
        TTF_Init();
        std::string fontPath;
        for (const std::string& dir : s.renderer->assetRoots()) {
            if (SDL_RWops* f = SDL_RWFromFile((dir + "/fonts/DejaVuSans.ttf").c_str(), "rb")) {
                SDL_RWclose(f);
                fontPath = dir + "/fonts/DejaVuSans.ttf";
            }
        }
        TTF_Font* font = TTF_OpenFont(fontPath.c_str(), static_cast<int>(kTextSize));
        for (const TextSpec& t : s.texts) {
            SDL_Surface* surface =
                TTF_RenderUTF8_Blended(font, t.text.c_str(), SDL_Color{255, 255, 255, 255});
            bl->textRects.push_back(
                SDL_FRect{t.box.x, t.box.y, static_cast<float>(surface->w), static_cast<float>(surface->h)});
            bl->texts.push_back(fromSurface(r, surface));
        }
        TTF_CloseFont(font);
        return bl;
    }();
    return *b;
}

void BM_SdlCopyLoop(benchmark::State& state) {
    BenchFrame& s = scene();
    Baseline& b = baseline();
    SDL_Renderer* r = s.renderer->target().sdlRenderer();
    const float ppu = 96.0f;
    for (auto _ : state) {
        SDL_RenderSetViewport(r, nullptr);
        SDL_SetRenderDrawColor(r, 48, 77, 120, 255);
        SDL_RenderClear(r);
        for (const SpriteSpec& spec : s.sprites) {
            SDL_Texture* t = spec.svg ? b.key : b.quadrants;
            const float w = spec.size * ppu;
            const SDL_FRect dst{270.0f + spec.position.x * ppu - w * 0.5f,
                                480.0f - spec.position.y * ppu - w * 0.5f, w, w};
            SDL_SetTextureColorMod(t, static_cast<Uint8>(spec.tint.r * 255.0f),
                                   static_cast<Uint8>(spec.tint.g * 255.0f), 255);
            SDL_RenderCopyF(r, t, nullptr, &dst);
        }
        for (const auto& e : s.emitters) {
            for (const Particle& p : e->particles()) {
                const float w = e->sizeOf(p) * ppu;
                const SDL_FRect dst{270.0f + p.position.x * ppu - w * 0.5f,
                                    480.0f - p.position.y * ppu - w * 0.5f, w, w};
                const Color c = e->colorOf(p);
                SDL_SetTextureColorMod(b.dot, static_cast<Uint8>(c.r * 255.0f),
                                       static_cast<Uint8>(c.g * 255.0f), static_cast<Uint8>(c.b * 255.0f));
                SDL_SetTextureAlphaMod(b.dot, static_cast<Uint8>(c.a * 255.0f));
                SDL_RenderCopyF(r, b.dot, nullptr, &dst);
            }
        }
        for (size_t i = 0; i < b.texts.size(); ++i) {
            SDL_RenderCopyF(r, b.texts[i], nullptr, &b.textRects[i]);
        }
        SDL_RenderFlush(r);
    }
}
BENCHMARK(BM_SdlCopyLoop)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

// The title menu's two large pictures coming up in a start: the backdrop over the whole 540x960
// screen (a 605x1076 raster) and the glow at 540x540 (609x609), made from their SVG files
// (cache:0) or read back from a filled raster cache (cache:1), then drawn once. Each iteration
// lets go of the rasters first, as a new start has none.
void BM_MenuPicturesComeUp(benchmark::State& state) {
    const bool cached = state.range(0) != 0;
    RenderTargetOptions options;
    options.size = {540, 960};
    std::unique_ptr<Renderer> renderer = std::move(Renderer::create(options).value());
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("quarvel_render_bench_rasters_" + std::to_string(getpid()));
    if (cached) {
        std::filesystem::remove_all(dir);
        renderer->setRasterCacheDir(dir);
    }
    const TextureHandle backdrop = renderer->loadTexture("media/backdrop");
    const TextureHandle glow = renderer->loadTexture("media/glow");
    const auto draw = [&] {
        renderer->beginFrame();
        renderer->beginScreen();
        SpriteDraw b;
        b.texture = backdrop;
        b.position = {270.0f, 480.0f};
        b.size = {540.0f, 960.0f};
        renderer->drawSprite(b);
        SpriteDraw g;
        g.texture = glow;
        g.position = {270.0f, 400.0f};
        g.size = {540.0f, 540.0f};
        renderer->drawSprite(g);
        SDL_RenderFlush(renderer->target().sdlRenderer());
    };
    draw();
    renderer->finishRasterCacheWrites();
    for (auto _ : state) {
        renderer->releaseTextureRasters();
        draw();
    }
    // Rasters read back per iteration: both pictures when cached.
    const double readInLoop = static_cast<double>(renderer->textureUsage().rastersFromCache);
    state.counters["from_cache"] = benchmark::Counter(readInLoop, benchmark::Counter::kAvgIterations);
    renderer.reset();
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_MenuPicturesComeUp)->ArgName("cache")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
