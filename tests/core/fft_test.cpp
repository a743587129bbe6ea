#include "fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Arrays {
    double* in;
    fft_complex* out;
    explicit Arrays(int n)
        : in(static_cast<double*>(fft_malloc(sizeof(double) * size_t(n)))),
          out(static_cast<fft_complex*>(fft_malloc(sizeof(fft_complex) * size_t(n / 2 + 1)))) {}
    ~Arrays() {
        std::free(in);
        std::free(out);
    }
};

// Direct DFT of single bins, accumulated in long double with exact twiddle
// angles (j * k reduced modulo n before indexing the table).
struct DirectDft {
    int n;
    std::vector<long double> c, s;
    explicit DirectDft(int size) : n(size), c(size_t(size)), s(size_t(size)) {
        const long double two_pi = 6.283185307179586476925286766559L;
        for (int m = 0; m < n; ++m) {
            c[size_t(m)] = cosl(two_pi * (long double)m / (long double)n);
            s[size_t(m)] = sinl(two_pi * (long double)m / (long double)n);
        }
    }
    void bin(const double* x, int k, long double* re, long double* im) const {
        long double sr = 0, si = 0;
        for (int j = 0; j < n; ++j) {
            const size_t m = size_t((std::int64_t(j) * k) % n);
            sr += x[j] * c[m];
            si -= x[j] * s[m];
        }
        *re = sr;
        *im = si;
    }
};

TEST(Fft, MatchesDirectDftAtEverySize) {
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int n = 2048; n <= 32768; n *= 2) {
        Arrays a(n);
        for (int j = 0; j < n; ++j) a.in[j] = u(rng) + 0.3 * std::sin(0.01 * j);
        fft_plan* p = fft_plan_r2c(n, a.in, a.out);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->kind, FFT_KIND_R2C);
        EXPECT_EQ(p->n, n);
        fft_execute(p);

        // DC, Nyquist, the bins next to them and a spread of others.
        std::vector<int> bins = {0, 1, 2, n / 4, n / 2 - 1, n / 2};
        std::uniform_int_distribution<int> pick(0, n / 2);
        for (int i = 0; i < 24; ++i) bins.push_back(pick(rng));
        const DirectDft dft(n);
        double worst = 0;
        for (int k : bins) {
            long double re, im;
            dft.bin(a.in, k, &re, &im);
            // Bin magnitudes of this input are about sqrt(n / 3); the
            // transform's rounding error stays near 1e-16 * log2(n) of that.
            const double tol = 1e-12 * std::sqrt(double(n));
            worst = std::fmax(worst, std::fabs(a.out[k][0] - double(re)));
            worst = std::fmax(worst, std::fabs(a.out[k][1] - double(im)));
            EXPECT_NEAR(a.out[k][0], double(re), tol) << "n=" << n << " k=" << k;
            EXPECT_NEAR(a.out[k][1], double(im), tol) << "n=" << n << " k=" << k;
        }
        EXPECT_EQ(a.out[0][1], 0.0);
        EXPECT_EQ(a.out[n / 2][1], 0.0);
        RecordProperty("worst_error_" + std::to_string(n), std::to_string(worst));
        fft_destroy_plan(p);
    }
}

TEST(Fft, SmallKnownTransforms) {
    {
        Arrays a(8);
        const double x[8] = {1, 0, 0, 0, 0, 0, 0, 0};
        for (int i = 0; i < 8; ++i) a.in[i] = x[i];
        fft_plan* p = fft_plan_r2c(8, a.in, a.out);
        ASSERT_NE(p, nullptr);
        fft_execute(p);
        for (int k = 0; k <= 4; ++k) {
            EXPECT_DOUBLE_EQ(a.out[k][0], 1.0) << k;
            EXPECT_DOUBLE_EQ(a.out[k][1], 0.0) << k;
        }
        fft_destroy_plan(p);
    }
    {
        const int n = 4096;
        Arrays a(n);
        for (int i = 0; i < n; ++i) a.in[i] = 1.0;
        fft_plan* p = fft_plan_r2c(n, a.in, a.out);
        ASSERT_NE(p, nullptr);
        fft_execute(p);
        EXPECT_DOUBLE_EQ(a.out[0][0], double(n));
        EXPECT_EQ(a.out[0][1], 0.0);
        for (int k = 1; k <= n / 2; ++k) {
            ASSERT_NEAR(a.out[k][0], 0.0, 1e-9) << k;
            ASSERT_NEAR(a.out[k][1], 0.0, 1e-9) << k;
        }
        // The input array is left as it was; executing again gives the same.
        EXPECT_EQ(a.in[0], 1.0);
        fft_execute(p);
        EXPECT_DOUBLE_EQ(a.out[0][0], double(n));
        fft_destroy_plan(p);
    }
}

TEST(Fft, RefusesBadArgumentsAndIgnoresNull) {
    Arrays a(16);
    EXPECT_EQ(fft_plan_r2c(0, a.in, a.out), nullptr);
    EXPECT_EQ(fft_plan_r2c(-16, a.in, a.out), nullptr);
    EXPECT_EQ(fft_plan_r2c(16, nullptr, a.out), nullptr);
    EXPECT_EQ(fft_plan_r2c(16, a.in, nullptr), nullptr);
    fft_execute(nullptr);
    fft_destroy_plan(nullptr);

    void* z = fft_malloc(0);
    ASSERT_NE(z, nullptr);
    std::free(z);
    auto* big = static_cast<unsigned char*>(fft_malloc(4096));
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(big) % 64, 0u);
    for (int i = 0; i < 4096; ++i) ASSERT_EQ(big[i], 0);
    std::free(big);
}

std::string read_all(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

class FftTrace : public ::testing::Test {
protected:
    void SetUp() override {
        // In the system's temporary folder ($TMPDIR or the platform's own).
        std::string tmpl = (std::filesystem::temp_directory_path() / "vanalume_fft_trace_XXXXXX").string();
        const int fd = mkstemp(tmpl.data());
        ASSERT_GE(fd, 0);
        close(fd);
        path_ = tmpl;
        const char* old = std::getenv("KWX_FFT_SHIM_TRACE");
        had_old_ = old != nullptr;
        if (had_old_) old_ = old;
    }
    void TearDown() override {
        if (had_old_)
            setenv("KWX_FFT_SHIM_TRACE", old_.c_str(), 1);
        else
            unsetenv("KWX_FFT_SHIM_TRACE");
        std::remove(path_.c_str());
    }
    std::string path_, old_;
    bool had_old_ = false;
};

TEST_F(FftTrace, OneLinePerPlanWhenSet) {
    Arrays a(16384);
    setenv("KWX_FFT_SHIM_TRACE", path_.c_str(), 1);
    fft_plan* p = fft_plan_r2c(16384, a.in, a.out);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(read_all(path_), "r2c 16384\n");
    fft_plan* q = fft_plan_r2c(2048, a.in, a.out);
    EXPECT_EQ(read_all(path_), "r2c 16384\nr2c 2048\n");
    fft_destroy_plan(q);
    fft_destroy_plan(p);

    // A refused plan writes nothing.
    EXPECT_EQ(fft_plan_r2c(0, a.in, a.out), nullptr);
    EXPECT_EQ(read_all(path_), "r2c 16384\nr2c 2048\n");
}

TEST_F(FftTrace, NothingWhenUnsetEmptyOrUnwritable) {
    Arrays a(2048);
    unsetenv("KWX_FFT_SHIM_TRACE");
    fft_destroy_plan(fft_plan_r2c(2048, a.in, a.out));
    setenv("KWX_FFT_SHIM_TRACE", "", 1);
    fft_destroy_plan(fft_plan_r2c(2048, a.in, a.out));
    EXPECT_EQ(read_all(path_), "");

    // A path that cannot be opened never fails the plan.
    setenv("KWX_FFT_SHIM_TRACE", "/nonexistent-dir/trace.txt", 1);
    fft_plan* p = fft_plan_r2c(2048, a.in, a.out);
    EXPECT_NE(p, nullptr);
    fft_destroy_plan(p);
}

}  // namespace
