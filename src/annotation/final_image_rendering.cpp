#include "annotation/final_image_rendering.h"

#include <pthread.h>
#include <sched.h>

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "annotation/annotation_drawing.h"
#include "annotation/eraser_masking.h"
#include "annotation/redaction_effects.h"
#include "platform/core/thread_sanitizer.h"
#include "platform/drawing/bitmap_context.h"

namespace tarnix::CaptureAnnotationRenderer {

using platform::Rect;

namespace {

double scaleOf(double pixels, double points) {
    return pixels / std::max(1.0, points);
}

// A working bitmap holding a pixel-exact copy of the image, drawing without interpolation.
// Any image that exists may be annotated, so the bitmap may be as large as an image may be.
std::optional<std::unique_ptr<platform::BitmapContext>> workingBitmap(const platform::Image& image) {
    auto ctx = platform::BitmapContext::createCopying(image, platform::Image::kMaximumBytes);
    if (!ctx) return std::nullopt;
    (*ctx)->context().setInterpolation(false);
    return std::move(*ctx);
}

// Takes a thread of Qt's global pool for good and runs loop on it. The pool's limit is raised
// by one first: a thread kept for good still counts against it, and without the raise the
// pool's other users (background tasks, and the fills that Qt's raster engine hands to the
// pool from other threads and waits for) would get fewer threads, on a machine of one or two
// cores none at all, and wait for ever.
void keepPoolThread(QThreadPool& pool, std::function<void()> loop) {
    pool.setMaxThreadCount(pool.maxThreadCount() + 1);
    pool.reserveThread();
    pool.startOnReservedThread(platform::handedOverRunnable(std::move(loop)));
}

// Qt's raster engine hands the spans of every fill taller than about a hundred rows to its
// global thread pool and waits for them, unless it already runs on one of that pool's threads.
// For a list of small strokes, fills and texts the hand-offs cost more than the filling (on a
// busy machine about a millisecond each), so lists are drawn on one thread of that pool, kept
// for this while the process runs, while the caller waits. Always the same thread: the first
// text a font engine draws on a thread rasterises a little differently, and renders of one
// list (whole, in regions, in strips) must agree pixel for pixel.
class ListDrawingThread {
  public:
    static ListDrawingThread& instance() {
        static ListDrawingThread thread;
        return thread;
    }

    void run(const std::function<void()>& draw) {
        if (isOwnThread()) {
            // A drawing that itself draws a list: already on the thread.
            draw();
            return;
        }
        std::lock_guard callers(callMutex_);  // one list at a time
        std::unique_lock lock(mutex_);
        if (!running_) {
            lock.unlock();
            draw();
            return;
        }
        job_ = &draw;
        error_ = nullptr;
        wake_.notify_all();
        finished_.wait(lock, [&] { return job_ == nullptr; });
        if (error_) std::rethrow_exception(error_);
    }

  private:
    bool isOwnThread() {
        std::lock_guard lock(mutex_);
        return running_ && QThread::currentThread() == thread_;
    }

    ListDrawingThread() {
        QThreadPool* pool = QThreadPool::globalInstance();
        if (!pool) return;
        running_ = true;
        keepPoolThread(*pool, [this] { loop(); });
        // The application waits for the pool's threads as it ends: the thread leaves first.
        qAddPostRoutine([] { instance().stop(); });
    }
    ~ListDrawingThread() { stop(); }

    // Ends the thread; later lists are drawn on the calling thread.
    void stop() {
        std::unique_lock lock(mutex_);
        if (!running_) return;
        stopping_ = true;
        wake_.notify_all();
        finished_.wait(lock, [&] { return !running_; });
    }

    void loop() {
        std::unique_lock lock(mutex_);
        thread_ = QThread::currentThread();
        for (;;) {
            wake_.wait(lock, [&] { return job_ != nullptr || stopping_; });
            if (!job_) break;
            try {
                (*job_)();
            } catch (...) {
                error_ = std::current_exception();
            }
            job_ = nullptr;
            finished_.notify_all();
        }
        running_ = false;
        thread_ = nullptr;
        finished_.notify_all();
    }

    std::mutex callMutex_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    const std::function<void()>* job_ = nullptr;
    std::exception_ptr error_;
    QThread* thread_ = nullptr;
    bool running_ = false;
    bool stopping_ = false;
};

// Work done beside the list thread: a redaction's pixels mosaicked or blurred, or a vector
// annotation drawn into the bitmap. A job that no worker has taken yet may be taken back and
// done by the list thread itself.
class AsideJob {
  public:
    virtual ~AsideJob() = default;
    virtual void runOnWorker() = 0;

  private:
    friend class AsideWorkers;
    bool queued = false;  // guarded by the workers' mutex
    bool done = false;    // likewise
};

// Threads of Qt's global pool that do the aside jobs of every list, reserved once and kept
// while the process runs (pool threads, so that Qt's raster engine fills on them without
// handing spans to the pool and waiting; kept, so that no list pays for starting threads).
// They run in batch scheduling, so that waking one never preempts the list thread.
class AsideWorkers {
  public:
    static AsideWorkers& instance() {
        static AsideWorkers workers;
        return workers;
    }

    bool available() {
        std::lock_guard lock(mutex_);
        return running_ > 0 && !stopping_;
    }

    void post(const std::shared_ptr<AsideJob>& job) {
        {
            std::lock_guard lock(mutex_);
            job->queued = true;
            queue_.push_back(job);
        }
        wake_.notify_one();
    }

    // Takes the job back when no worker has taken it yet (true: the caller does it);
    // otherwise waits until it is done (false).
    bool takeBackOrWait(const std::shared_ptr<AsideJob>& job) {
        std::unique_lock lock(mutex_);
        if (takeBackLocked(job)) return true;
        finished_.wait(lock, [&] { return job->done; });
        return false;
    }

    // Takes the job back when no worker has taken it yet (true: the caller does it).
    bool takeBack(const std::shared_ptr<AsideJob>& job) {
        std::lock_guard lock(mutex_);
        return takeBackLocked(job);
    }

  private:
    bool takeBackLocked(const std::shared_ptr<AsideJob>& job) {
        if (!job->queued) return false;
        queue_.erase(std::find(queue_.begin(), queue_.end(), job));
        job->queued = false;
        return true;
    }

    AsideWorkers() {
        QThreadPool* pool = QThreadPool::globalInstance();
        if (!pool) return;
        const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
        const int count = std::clamp(cores / 2, 1, 4);
        for (int w = 0; w < count; ++w) {
            {
                std::lock_guard lock(mutex_);
                ++running_;
            }
            keepPoolThread(*pool, [this] { work(); });
        }
        // The application waits for the pool's threads as it ends: the workers leave first.
        qAddPostRoutine([] { instance().stop(); });
    }
    ~AsideWorkers() { stop(); }

    void stop() {
        std::unique_lock lock(mutex_);
        stopping_ = true;
        wake_.notify_all();
        finished_.wait(lock, [&] { return running_ == 0; });
    }

    void work() {
        sched_param batch{};
        pthread_setschedparam(pthread_self(), SCHED_BATCH, &batch);
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) break;
            std::shared_ptr<AsideJob> job = std::move(queue_.front());
            queue_.pop_front();
            job->queued = false;
            lock.unlock();
            job->runOnWorker();
            lock.lock();
            job->done = true;
            finished_.notify_all();
        }
        --running_;
        finished_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable wake_, finished_;
    std::deque<std::shared_ptr<AsideJob>> queue_;
    int running_ = 0;
    bool stopping_ = false;
};

// The bitmap a worker draws into: a second image over the same pixels, kept by the worker
// for the next job over the same pixels (its paint engine is made once).
QImage& workerView(platform::BitmapContext& ctx) {
    const QImage& bitmap = ctx.bitmap();
    thread_local QImage view;
    if (view.constBits() != bitmap.constBits() || view.size() != bitmap.size() ||
        view.bytesPerLine() != bitmap.bytesPerLine())
        // The context's own bitmap, not shared with any image: written only where its list
        // leaves this job alone (see AsidePipeline).
        view = QImage(const_cast<uchar*>(bitmap.constBits()), bitmap.width(), bitmap.height(),
                      bitmap.bytesPerLine(), bitmap.format());
    return view;
}

// Vector annotations drawn on a worker: no text (a font engine's first text on a thread
// rasterises a little differently), no pixels of the bitmap read back (magnifiers), no
// redactions (worked on as their own jobs).
bool drawnAside(const CaptureAnnotation& a) {
    switch (a.kind) {
        case CaptureAnnotationKind::magnifier:
        case CaptureAnnotationKind::mosaicStroke:
        case CaptureAnnotationKind::mosaicRectangle:
            return false;
        default:
            return drawsNoText(a);
    }
}

// Redactions are mosaicked or blurred, and vector annotations drawn, on other threads while
// the list thread goes on. A redaction takes its area's pixels from the bitmap in its turn, so
// it sees everything below it; its result is drawn before anything later that reaches its
// area, and at the latest at the end. Pending jobs overlap neither one another nor anything the
// list thread draws meanwhile, so the picture is the one drawn strictly in list order, bit for
// bit.
class AsidePipeline {
  public:
    struct Geometry {
        double sx, sy, ox, oy, cw, ch;
    };

    AsidePipeline(platform::BitmapContext& ctx, const platform::Image& reference, Geometry g)
        : ctx_(ctx), reference_(reference), g_(g) {}
    ~AsidePipeline() {
        // Only after a failure are jobs left: none may touch the bitmap once it is gone.
        for (const auto& job : pending_) AsideWorkers::instance().takeBackOrWait(job);
    }
    AsidePipeline(const AsidePipeline&) = delete;
    AsidePipeline& operator=(const AsidePipeline&) = delete;

    // The pixels redaction a reads and writes; nothing when it draws nothing.
    std::optional<Rect> area(const CaptureAnnotation& a) const {
        return redactionReadArea(a, g_.sx, g_.sy, g_.ox, g_.oy, g_.ch, ctx_.pixelWidth(), ctx_.pixelHeight());
    }

    // Pixel bounds (y up, whole pixels) of everything a non-redaction annotation may draw.
    Rect bounds(const CaptureAnnotation& a) const {
        const Rect b = visualBounds(a).standardized();
        return Rect(b.minX() * g_.sx, b.minY() * g_.sy, b.width() * g_.sx, b.height() * g_.sy)
            .insetBy(-2, -2)
            .integral();
    }

    // Hands redaction a (reading `area`, which nothing pending reaches) to a worker; false when
    // it must be drawn in its turn now.
    bool startRedaction(const CaptureAnnotation& a, const Rect& area) {
        // Several redactions are worked on side by side: each blur keeps to its own thread.
        auto work = takeRedactionPixels(a, ctx_, g_.sx, g_.sy, g_.ox, g_.oy, g_.ch, {.maxThreads = 1});
        if (!work) return false;
        post(std::make_shared<RedactionJob>(a, area, g_, std::move(*work)));
        return true;
    }

    // Hands vector annotation a (drawing within `bounds`, which nothing pending reaches) to a
    // worker.
    void startDrawing(const CaptureAnnotation& a, const Rect& bounds) {
        post(std::make_shared<DrawingJob>(a, bounds, g_, ctx_, reference_));
    }

    // Finishes every pending job that reaches area (every one without an area), in list order.
    void settle(const std::optional<Rect>& area = std::nullopt) {
        for (auto it = pending_.begin(); it != pending_.end();) {
            Job& job = static_cast<Job&>(**it);
            if (area && !job.area.intersects(*area)) {
                ++it;
                continue;
            }
            // One no worker has taken yet is done here at once: on a busy machine a worker
            // may wait long for a processor, and the list must not wait for it.
            if (AsideWorkers::instance().takeBackOrWait(*it))
                job.runHere(ctx_);
            else
                job.finishHere(ctx_);
            it = pending_.erase(it);
        }
    }

  private:
    struct Job : AsideJob {
        Job(const CaptureAnnotation& a, const Rect& r, Geometry g) : annotation(a), area(r), geometry(g) {}
        // Done by the list thread instead of a worker.
        virtual void runHere(platform::BitmapContext& ctx) = 0;
        // After a worker did it: what is left for the list thread.
        virtual void finishHere(platform::BitmapContext&) {}
        const CaptureAnnotation& annotation;
        const Rect area;
        const Geometry geometry;
    };

    struct RedactionJob : Job {
        RedactionJob(const CaptureAnnotation& a, const Rect& r, Geometry g, RedactionWork w)
            : Job(a, r, g), work(std::move(w)) {}
        void runOnWorker() override { prepared = processed(); }
        void runHere(platform::BitmapContext& ctx) override {
            prepared = processed(0);  // needed now: every core
            finishHere(ctx);
        }
        void finishHere(platform::BitmapContext& ctx) override {
            if (prepared)
                drawPreparedRedaction(*prepared, ctx);
            else  // its pixels are still the ones it took: drawn as in its turn
                drawRedaction(annotation, ctx, std::nullopt, geometry.sx, geometry.sy, geometry.ox,
                              geometry.oy, geometry.ch);
        }
        // The redaction worked out; nothing when that failed (it is then drawn in its turn).
        std::optional<PreparedRedaction> processed(std::optional<int> maxThreads = std::nullopt) {
            try {
                return work.process(maxThreads);
            } catch (...) {
                return std::nullopt;
            }
        }
        RedactionWork work;
        std::optional<PreparedRedaction> prepared;
    };

    struct DrawingJob : Job {
        DrawingJob(const CaptureAnnotation& a, const Rect& r, Geometry g, platform::BitmapContext& c,
                   const platform::Image& ref)
            : Job(a, r, g), ctx(c), reference(ref) {}
        void runOnWorker() override {
            try {
                QPainter painter(&workerView(ctx));
                if (!painter.isActive()) return;  // drawn by the list thread instead
                platform::GraphicsContext gc(painter, ctx.pixelHeight());
                gc.setInterpolation(false);
                // Its own pixels only, whatever it draws.
                gc.clipToRect(area);
                drawn = true;
                drawAnnotation(annotation, gc, reference, geometry.sx, geometry.sy, geometry.ox, geometry.oy,
                               geometry.cw, geometry.ch);
            } catch (...) {
                error = std::current_exception();
            }
        }
        void runHere(platform::BitmapContext& c) override { draw(c); }
        void finishHere(platform::BitmapContext& c) override {
            // As the list thread's own drawing would have failed.
            if (error) std::rethrow_exception(error);
            if (!drawn) draw(c);
        }
        void draw(platform::BitmapContext& c) {
            drawAnnotation(annotation, c.context(), reference, geometry.sx, geometry.sy, geometry.ox,
                           geometry.oy, geometry.cw, geometry.ch);
        }
        platform::BitmapContext& ctx;
        const platform::Image& reference;
        bool drawn = false;
        std::exception_ptr error;
    };

    void post(std::shared_ptr<Job> job) {
        pending_.push_back(job);
        AsideWorkers::instance().post(job);
    }

    platform::BitmapContext& ctx_;
    const platform::Image& reference_;
    const Geometry g_;
    std::vector<std::shared_ptr<AsideJob>> pending_;  // list thread only, in list order
};

// Pictures from which work is done beside the list's drawing (2 megapixels).
constexpr int64_t kPipelineMinPixels = int64_t(1) << 21;

// The list drawing shared by the whole-image and region renders.
void drawList(platform::BitmapContext& ctx, const std::vector<CaptureAnnotation>& annotations,
              const std::vector<EraserMask>& masks, const platform::Image& reference, double sx, double sy,
              double ox, double oy, double cw, double ch) {
    ListDrawingThread::instance().run([&] {
        // Workers pay off for several redactions or vector annotations over a large picture;
        // small regions (the overlay's slices and previews) and single ones are drawn in order.
        const auto asideCount = std::count_if(annotations.begin(), annotations.end(),
                                              [](const auto& a) { return isRedaction(a) || drawnAside(a); });
        const bool aside = int64_t(ctx.pixelWidth()) * ctx.pixelHeight() >= kPipelineMinPixels &&
                           asideCount >= 2 && AsideWorkers::instance().available();
        if (!masks.empty() || !aside) {
            drawAnnotations(annotations, masks, ctx, reference, sx, sy, ox, oy, cw, ch);
            return;
        }
        AsidePipeline pipeline(ctx, reference, {sx, sy, ox, oy, cw, ch});
        for (size_t i = 0; i < annotations.size(); ++i) {
            const CaptureAnnotation& a = annotations[i];
            if (isRedaction(a)) {
                const std::optional<Rect> area = pipeline.area(a);
                if (!area) continue;  // draws nothing
                pipeline.settle(area);
                if (pipeline.startRedaction(a, *area)) continue;
            } else if (a.kind == CaptureAnnotationKind::magnifier) {
                pipeline.settle();  // it shows pixels from around its place
            } else {
                const Rect bounds = pipeline.bounds(a);
                pipeline.settle(bounds);
                if (drawnAside(a)) {
                    pipeline.startDrawing(a, bounds);
                    continue;
                }
            }
            drawAnnotationInList(a, i, ctx, reference, sx, sy, ox, oy, cw, ch);
        }
        pipeline.settle();
    });
}

}  // namespace

bool drawsNoText(const CaptureAnnotation& a) {
    if (a.numberMarkType) return false;
    switch (a.kind) {
        case CaptureAnnotationKind::rectangle:
        case CaptureAnnotationKind::ellipse:
        case CaptureAnnotationKind::arrowLine:
        case CaptureAnnotationKind::brush:
        case CaptureAnnotationKind::marker:
        case CaptureAnnotationKind::magnifier:
        case CaptureAnnotationKind::mosaicStroke:
        case CaptureAnnotationKind::mosaicRectangle:
            return true;
        default:
            return false;
    }
}

void runOnListDrawingThread(const std::function<void()>& draw) {
    ListDrawingThread::instance().run(draw);
}

struct AsideTasks::State {
    virtual ~State() = default;
};

namespace {

// One task of an AsideTasks, and what the tasks share with the workers.
struct AsideTask : AsideJob {
    struct Shared : AsideTasks::State {
        std::mutex mutex;
        std::condition_variable finished;
        std::deque<int> done;                         // ids the workers finished, not yet collected
        std::vector<std::shared_ptr<AsideTask>> out;  // started, not collected: collecting thread only
    };

    AsideTask(int i, std::function<void()> t, std::shared_ptr<Shared> s)
        : id(i), task(std::move(t)), shared(std::move(s)) {}
    void runOnWorker() override {
        run();
        {
            std::lock_guard lock(shared->mutex);
            shared->done.push_back(id);
        }
        shared->finished.notify_all();
    }
    void run() {
        try {
            task();
        } catch (...) {
            error = std::current_exception();
        }
        task = nullptr;
    }

    const int id;
    std::function<void()> task;
    std::shared_ptr<Shared> shared;  // outlives the AsideTasks while a worker holds the task
    std::exception_ptr error;
};

AsideTask::Shared& sharedOf(const std::shared_ptr<AsideTasks::State>& state) {
    return static_cast<AsideTask::Shared&>(*state);
}

}  // namespace

AsideTasks::AsideTasks() : state_(std::make_shared<AsideTask::Shared>()) {}

AsideTasks::~AsideTasks() {
    auto& out = sharedOf(state_).out;
    for (const auto& task : out) AsideWorkers::instance().takeBackOrWait(task);
    out.clear();  // each holds the shared state
}

bool AsideTasks::available() {
    return std::thread::hardware_concurrency() > 1 && AsideWorkers::instance().available();
}

bool AsideTasks::empty() const {
    return sharedOf(state_).out.empty();
}

void AsideTasks::start(int id, std::function<void()> task) {
    auto& shared = sharedOf(state_);
    auto job =
        std::make_shared<AsideTask>(id, std::move(task), std::static_pointer_cast<AsideTask::Shared>(state_));
    shared.out.push_back(job);
    AsideWorkers::instance().post(job);
}

std::optional<AsideTasks::Finished> AsideTasks::finishNext() {
    auto& shared = sharedOf(state_);
    if (shared.out.empty()) return std::nullopt;
    // Out of the list; what it threw, thrown here.
    auto collect = [&](std::vector<std::shared_ptr<AsideTask>>::iterator it, bool aside) {
        const std::shared_ptr<AsideTask> task = *it;
        shared.out.erase(it);
        if (task->error) std::rethrow_exception(task->error);
        return Finished{task->id, aside};
    };
    auto collectDone = [&](std::unique_lock<std::mutex>& lock) {
        const int id = shared.done.front();
        shared.done.pop_front();
        lock.unlock();
        auto it =
            std::find_if(shared.out.begin(), shared.out.end(), [&](const auto& t) { return t->id == id; });
        return collect(it, true);
    };
    {
        std::unique_lock lock(shared.mutex);
        if (!shared.done.empty()) return collectDone(lock);
    }
    for (auto it = shared.out.begin(); it != shared.out.end(); ++it)
        if (AsideWorkers::instance().takeBack(*it)) {
            (*it)->run();
            return collect(it, false);
        }
    std::unique_lock lock(shared.mutex);
    shared.finished.wait(lock, [&] { return !shared.done.empty(); });
    return collectDone(lock);
}

std::optional<platform::Image> render(const platform::Image& image,
                                      const std::vector<CaptureAnnotation>& annotations,
                                      const std::vector<EraserMask>& eraserMasks) {
    if (annotations.empty()) return image;
    if (auto burnt = renderAnnotations(image, annotations, eraserMasks)) return burnt;
    // Falling back to the unannotated image would hand out what a redaction was meant to hide.
    if (std::any_of(annotations.begin(), annotations.end(),
                    [](const CaptureAnnotation& a) { return isRedaction(a); }))
        return std::nullopt;
    return image;
}

std::optional<platform::Image> renderAnnotations(const platform::Image& image,
                                                 const std::vector<CaptureAnnotation>& annotations,
                                                 const std::vector<EraserMask>& eraserMasks,
                                                 const BurnOptions& options) {
    if (image.isNull()) return std::nullopt;
    auto ctx = workingBitmap(image);
    if (!ctx) return std::nullopt;
    const double sx = scaleOf(image.pixelWidth(), image.pointSize().width);
    const double sy = scaleOf(image.pixelHeight(), image.pointSize().height);
    drawList(**ctx, annotations, eraserMasks, image, sx, sy, options.offsetX, options.offsetY,
             options.canvasWidth.value_or(image.pixelWidth()),
             options.canvasHeight.value_or(image.pixelHeight()));
    platform::Image out = (*ctx)->takeImage(image.pointSize());
    if (out.isNull()) return std::nullopt;
    return out;
}

namespace {

// Step 9 of a region render: the source region with its annotations drawn.
std::expected<platform::Image, LongImageRenderError> annotatedRegion(
    const platform::Image& source, const std::vector<CaptureAnnotation>& annotations,
    const std::vector<EraserMask>& masks, double ox, double oy, double cw, double ch,
    std::optional<LongImageRenderStage> failing) {
    using Stage = LongImageRenderStage;
    auto fail = [](Stage s) { return std::unexpected(LongImageRenderError::at(s)); };
    if (failing == Stage::annotationRegionSource || source.isNull())
        return fail(Stage::annotationRegionSource);
    if (failing == Stage::annotationRegionContext) return fail(Stage::annotationRegionContext);
    auto ctx = workingBitmap(source);
    if (!ctx) return fail(Stage::annotationRegionContext);
    const double sx = scaleOf(source.pixelWidth(), source.pointSize().width);
    const double sy = scaleOf(source.pixelHeight(), source.pointSize().height);
    drawList(**ctx, annotations, masks, source, sx, sy, ox, oy, cw, ch);
    if (failing == Stage::annotationRegionImage) return fail(Stage::annotationRegionImage);
    platform::Image out = (*ctx)->takeImage(source.pointSize());
    if (out.isNull()) return fail(Stage::annotationRegionImage);
    return out;
}

}  // namespace

namespace {

// The annotations of the dependency region, moved and mirrored into its bottom-left space,
// with redaction widths made safe.
std::vector<CaptureAnnotation> regionAnnotationsOf(const std::vector<CaptureAnnotation>& annotations,
                                                   const DependencyRegion& dependency) {
    const Rect& R = dependency.rect;
    std::vector<CaptureAnnotation> regionAnnotations;
    for (const auto& a : annotations) {
        if (!dependency.annotationIDs.contains(a.id)) continue;
        CaptureAnnotation moved = a.offsetBy(-R.minX(), -R.minY()).flippedVertically(R.height());
        if (isRedaction(moved)) {
            double& w = moved.style.strokeWidth;
            w = std::isfinite(w) ? std::clamp(w, 0.0, 512.0) : 64.0;
        }
        regionAnnotations.push_back(std::move(moved));
    }
    return regionAnnotations;
}

// The masks that touch the region and erase one of its annotations, in the region's space.
std::vector<EraserMask> regionMasksOf(const std::vector<EraserMask>& eraserMasks,
                                      const DependencyRegion& dependency) {
    const Rect& R = dependency.rect;
    std::vector<EraserMask> regionMasks;
    for (const auto& m : eraserMasks) {
        if (!m.rect.intersects(R)) continue;
        if (std::none_of(m.affectedAnnotationIDs.begin(), m.affectedAnnotationIDs.end(),
                         [&](const platform::Uuid& id) { return dependency.annotationIDs.contains(id); }))
            continue;
        EraserMask moved = m;
        const Rect r = m.rect.standardized();
        moved.rect = Rect(r.minX() - R.minX(), R.height() - (r.maxY() - R.minY()), r.width(), r.height());
        regionMasks.push_back(std::move(moved));
    }
    return regionMasks;
}

}  // namespace

std::expected<platform::Image, LongImageRenderError> renderRegion(
    const platform::Image& image, const std::vector<CaptureAnnotation>& annotations,
    const std::vector<EraserMask>& eraserMasks, const Rect& rect, const RegionOptions& options) {
    using Stage = LongImageRenderStage;
    const platform::Size S = image.pointSize();
    const Rect clip = rect.standardized().intersection(Rect(0, 0, S.width, S.height));
    if (clip.isNull() || clip.isEmpty()) return platform::Image();
    // Every fallback hands out pixels without some annotations drawn; with a mosaic or blur in
    // the list that would show what the redaction hides, so the failure is returned instead.
    const bool fallBack =
        !options.throwing && std::none_of(annotations.begin(), annotations.end(),
                                          [](const CaptureAnnotation& a) { return isRedaction(a); });

    const DependencyRegion dependency = dependencyRegion(clip, annotations, S.width, S.height);
    const Rect R = dependency.rect;
    auto source = croppedImage(image, R, CropStages::source(), options.failingStage);
    if (!source) {
        if (!fallBack) return std::unexpected(source.error());
        return image;
    }
    const std::vector<CaptureAnnotation> regionAnnotations = regionAnnotationsOf(annotations, dependency);
    const std::vector<EraserMask> regionMasks = regionMasksOf(eraserMasks, dependency);

    if (options.failingStage == Stage::fullImage || image.isNull()) {
        if (!fallBack) return std::unexpected(LongImageRenderError::at(Stage::fullImage));
        return image;
    }
    const double cw = image.pixelWidth(), ch = image.pixelHeight();
    const double ox = scaleOf(cw, S.width) * R.minX();
    const double oy = (S.height - R.maxY()) * scaleOf(ch, S.height);

    auto annotated =
        annotatedRegion(*source, regionAnnotations, regionMasks, ox, oy, cw, ch, options.failingStage);
    if (!annotated && !fallBack) return std::unexpected(annotated.error());
    const platform::Image region = annotated ? *annotated : *source;

    auto cut =
        croppedImage(region, clip.offsetBy(-R.minX(), -R.minY()), CropStages::final(), options.failingStage);
    if (!cut) {
        if (!fallBack) return std::unexpected(cut.error());
        return region;
    }
    return *cut;
}

std::expected<platform::Image, LongImageRenderError> renderInStrips(
    const platform::Image& image, const std::vector<CaptureAnnotation>& annotations,
    const std::vector<EraserMask>& eraserMasks, const StripOptions& options) {
    using Stage = LongImageRenderStage;
    const std::optional<Stage> failing = options.failingStage;
    auto fail = [](Stage s) { return std::unexpected(LongImageRenderError::at(s)); };
    if (annotations.empty()) return image;
    if (failing == Stage::sourceImage || image.isNull()) return fail(Stage::sourceImage);
    if (failing == Stage::outputContext) return fail(Stage::outputContext);
    const int W = image.pixelWidth(), H = image.pixelHeight();
    const platform::Size S = image.pointSize();
    auto output = platform::BitmapContext::create(W, H, S, options.maxOutputBytes);
    if (!output) return fail(Stage::outputContext);
    platform::GraphicsContext& out = (*output)->context();
    out.setBlendMode(platform::BlendMode::copy);
    out.setInterpolation(false);

    const double scale = double(H) / std::max(1.0, S.height);
    for (int top = 0; top < H; top += kStripRows) {
        const int rows = std::min(kStripRows, H - top);
        auto strip =
            renderRegion(image, annotations, eraserMasks, Rect(0, top / scale, S.width, rows / scale),
                         {.throwing = true, .failingStage = failing});
        if (!strip) return std::unexpected(strip.error());
        if (failing == Stage::tileImage && top == kStripRows) return fail(Stage::tileImage);
        if (strip->isNull()) return fail(Stage::tileImage);
        // On the same pixel grid the rows are copied as they are; otherwise drawn to fit.
        if (strip->pixelHeight() != rows || !(*output)->replaceRows(top, *strip))
            out.drawImage(*strip, Rect(0, H - top - rows, W, rows));
    }
    if (failing == Stage::finalImage) return fail(Stage::finalImage);
    platform::Image result = (*output)->takeImage(S);
    if (result.isNull()) return fail(Stage::finalImage);
    return result;
}

}  // namespace tarnix::CaptureAnnotationRenderer
