// What a 1280 x 800 window costs: on the headless display a full update
// pass (erase and Draw of every view), one small drawing call made outside
// an update and the one-pixel scroll of a 640 x 480 graph; with DISPLAY set
// (scripts/with-xvfb), the same window through SDL: a change drawn and
// presented (Sync waits until it is on the screen), whole and small.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <thread>

#include <AppDefs.h>
#include <Application.h>
#include <TestDisplay.h>
#include <Messenger.h>
#include <View.h>
#include <Window.h>

namespace
{

class Filler : public BView
{
public:
    Filler(BRect frame) : BView(frame, "filler", B_FOLLOW_NONE, B_WILL_DRAW) {}
    void Draw(BRect) override
    {
        SetHighColor(40, 80, 120);
        FillRect(BRect(2, 2, 20, 10));
        StrokeLine(BPoint(0, 0), Bounds().RightBottom());
    }
};

bool gReal = false; // the SDL back end instead of the headless one

struct Fixture {
    BWindow* window;
    BView* graph;
    Fixture()
    {
        if (!gReal)
            kit::use_headless_display(1920, 1080);
        window = new BWindow(BRect(0, 0, 1279, 799), "bench", B_TITLED_WINDOW, 0);
        // A 4 x 5 grid of views over the whole window, like a laid-out form.
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 5; x++)
                window->AddChild(new Filler(BRect(x * 256, y * 200, x * 256 + 255, y * 200 + 199)));
        graph = new BView(BRect(0, 0, 639, 479), "graph", B_FOLLOW_NONE, B_WILL_DRAW);
        window->ChildAt(0)->AddChild(graph);
        window->ChildAt(0)->ResizeTo(639, 479);
        window->Show();
        kit::sync_window(window);
    }
    ~Fixture()
    {
        if (window->Lock())
            window->Quit();
    }
};

Fixture& fixture()
{
    static Fixture* f = new Fixture;
    return *f;
}

void BM_FullUpdatePass(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        f.window->Lock();
        f.window->ChildAt(0)->Invalidate();
        for (int i = 1; i < f.window->CountChildren(); i++)
            f.window->ChildAt(i)->Invalidate();
        f.window->Unlock();
        kit::sync_window(f.window);
    }
    state.SetItemsProcessed(state.iterations() * 1280 * 800);
}
BENCHMARK(BM_FullUpdatePass)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SmallFillRectOutsideUpdate(benchmark::State& state)
{
    Fixture& f = fixture();
    f.window->Lock();
    BView* v = f.window->ChildAt(3);
    for (auto _ : state)
        v->FillRect(BRect(10, 10, 19, 19));
    f.window->Unlock();
}
BENCHMARK(BM_SmallFillRectOutsideUpdate)->Unit(benchmark::kMicrosecond);

void BM_GraphScrollOnePixel(benchmark::State& state)
{
    Fixture& f = fixture();
    f.window->Lock();
    BRect b = f.graph->Bounds();
    for (auto _ : state)
        f.graph->CopyBits(b, b.OffsetByCopy(-1, 0));
    f.window->Unlock();
}
BENCHMARK(BM_GraphScrollOnePixel)->Unit(benchmark::kMicrosecond);

// Draws over area (window coordinates) and waits until it is shown.
void present(benchmark::State& state, BRect area)
{
    Fixture& f = fixture();
    BView* v = f.window->ChildAt(1);
    uint8 shade = 0;
    for (auto _ : state) {
        f.window->Lock();
        v->SetHighColor(shade, 255 - shade, 128);
        shade += 17;
        v->FillRect(v->ConvertFromParent(area) | v->Bounds());
        f.window->Unlock();
        f.window->Sync();
    }
}

void BM_SdlPresentWholeWindow(benchmark::State& state)
{
    // The whole window changes: every pixel goes to the texture.
    Fixture& f = fixture();
    BView* big = new BView(f.window->Bounds(), "all", B_FOLLOW_NONE, 0);
    f.window->Lock();
    f.window->AddChild(big, f.window->ChildAt(1));
    f.window->Unlock();
    uint8 shade = 0;
    for (auto _ : state) {
        f.window->Lock();
        big->SetHighColor(shade, 255 - shade, 128);
        shade += 17;
        big->FillRect(big->Bounds());
        f.window->Unlock();
        f.window->Sync();
    }
    f.window->Lock();
    f.window->RemoveChild(big);
    f.window->Unlock();
    delete big;
}

void BM_SdlPresentSmallChange(benchmark::State& state)
{
    present(state, BRect(256, 0, 319, 63));
}

} // namespace

int main(int argc, char** argv)
{
    ::benchmark::Initialize(&argc, argv);
    gReal = getenv("DISPLAY") != NULL && getenv("QV_DISPLAY") == NULL;
    if (!gReal) {
        ::benchmark::RunSpecifiedBenchmarks();
        return 0;
    }
    ::benchmark::RegisterBenchmark("BM_SdlPresentWholeWindow", BM_SdlPresentWholeWindow)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    ::benchmark::RegisterBenchmark("BM_SdlPresentSmallChange", BM_SdlPresentSmallChange)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    // SDL wants the main thread: the benchmarks run beside the application.
    BApplication app("application/x-vnd.quorvel-bench-window");
    std::thread runner([] {
        ::benchmark::RunSpecifiedBenchmarks();
        if (fixture().window->Lock())
            fixture().window->Quit();
        be_app_messenger.SendMessage(B_QUIT_REQUESTED);
    });
    app.Run();
    runner.join();
    return 0;
}
