// The smallest program that does what the game's start does with its libraries: SDL's video and
// audio up (the dummy drivers when headless), a 540x960 software renderer on a surface, one frame
// cleared and presented, a Box2D world with one body stepped once. It prints the moment its first
// frame is drawn (CLOCK_REALTIME, ns) and its peak resident set, and leaves at once: the baseline
// that tools/bench/game_coldstart.sh sets the game's start and memory against.

#include <SDL.h>
#include <box2d/box2d.h>

#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <unistd.h>

int main(int, char**) {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "sdl_baseline: %s\n", SDL_GetError());
        return 1;
    }
    SDL_AudioSpec want{};
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    SDL_AudioDeviceID audio = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 540, 960, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    if (!renderer) {
        std::fprintf(stderr, "sdl_baseline: %s\n", SDL_GetError());
        return 1;
    }
    b2World world(b2Vec2(0.0f, -9.8f));
    b2BodyDef def;
    def.type = b2_dynamicBody;
    b2Body* body = world.CreateBody(&def);
    b2CircleShape circle;
    circle.m_radius = 0.5f;
    body->CreateFixture(&circle, 1.0f);
    world.Step(0.02f, 8, 3);

    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
    SDL_SetRenderDrawColor(renderer, 30, 30, 60, 255);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("first_frame_ns=%lld frames=1 peak_rss_kib=%ld\n",
                static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec, usage.ru_maxrss);
    std::fflush(stdout);
    (void)audio;
    _exit(0);
}
