// The worker's passes: settings changes applied cheaply or by reconfiguring,
// reset requests, the loudness pause and the transport hold.
#include "engine_support.h"

#include <gtest/gtest.h>

using namespace vanalume;
using enginetest::Rig;

namespace {

MeterSnapshot meters(Rig& rig) {
    MeterSnapshot m;
    rig.engine->takePublishedMeters(m);
    return m;
}

// A new VU reference is written into the running meter, so its clock keeps counting; a new marker
// time instead rebuilds the meter, which zeroes the clock while keeping the reference chosen
// before.
TEST(EngineWorker, VuReferenceIsSetWithoutResetAndTheMarkerTimeReconfigures) {
    Rig rig;
    rig.showOnly({toolVu});
    rig.prepare(48000.0, 2);
    rig.feed(0.5, rig.sine(-20.0, 1000.0));
    // Half a second of tone leaves the clock above zero, which is what lets a later reset to zero
    // be told apart from no change.
    const auto clock = rig.engine->vuMeter->clock;
    ASSERT_GT(clock, 0);

    rig.vs.setSetting(rowVuReference, 0);  // -12 dBFS
    // The changed row is only acted on by a worker pass.
    rig.pass();
    EXPECT_EQ(rig.engine->vuMeter->clock, clock);  // no reset
    vu_config c{};
    // The reference has to reach both the meter's own config and the published snapshot.
    vu_get_config(rig.engine->vuMeter, &c);
    EXPECT_EQ(c.reference_dbfs, -12.0);
    EXPECT_EQ(meters(rig).vuReference, -12.0);

    rig.vs.setSetting(rowVuMaxMarker, 4);  // hold until reset
    rig.pass();
    // A clock back at zero is the sign that the meter was reconfigured rather than updated in
    // place.
    EXPECT_EQ(rig.engine->vuMeter->clock, 0);
    vu_get_config(rig.engine->vuMeter, &c);
    EXPECT_TRUE(c.hold_forever);
    // The reference set in the first step survives the reconfiguration.
    EXPECT_EQ(c.reference_dbfs, -12.0);
    rig.feed(0.01, rig.sine(-20.0, 1000.0));
    const MeterSnapshot m = meters(rig);
    // After more tone the snapshot carries the marker mode, two meters for the stereo layout and a
    // source of -1.
    EXPECT_TRUE(m.vuMarkerHold);
    EXPECT_EQ(m.vuMeterCount, 2);
    EXPECT_EQ(m.vuSource, -1);
}

// With six channels, moving the VU source to another pair keeps the two meters and only resets
// their holds, so the clock goes on; the centre alone needs a single meter, so choosing it
// reconfigures.
TEST(EngineWorker, SurroundVuSourceSwitchesWithoutReconfiguringUnlessItIsTheCentre) {
    Rig rig;
    rig.showOnly({toolVu});
    rig.prepare(48000.0, 6);
    rig.feed(0.5, rig.sine(-20.0, 1000.0));
    const auto clock = rig.engine->vuMeter->clock;
    // The first meter's live reset counter, read before the switch so that exactly one extra reset
    // can be checked.
    const int resets = rig.engine->vuMeter->reset_live[0].load();

    rig.vs.setSetting(rowVuSource, 1);  // Lo/Ro -> front L/R
    rig.pass();
    // The atomic source index follows the setting in the same pass.
    EXPECT_EQ(rig.engine->vuSource51.load(), 1);
    EXPECT_EQ(rig.engine->vuMeter->clock, clock);
    EXPECT_EQ(rig.engine->vuMeter->reset_live[0].load(), resets + 1);  // holds reset
    EXPECT_EQ(meters(rig).vuSource, 1);

    rig.vs.setSetting(rowVuSource, 2);  // centre: one meter
    rig.pass();
    EXPECT_EQ(rig.engine->vuSource51.load(), 2);
    // One channel in the config and a clock at zero show a rebuild for the centre source.
    EXPECT_EQ(rig.engine->vuMeter->config.channels, 1);
    EXPECT_EQ(rig.engine->vuMeter->clock, 0);
}

// A pulse of 1.0 every 480 samples is one over event each.
double pulses(int c, long long i) { return (c < 2 && i % 480 == 0) ? 1.0 : 0.0; }

// Overs are shown counted from the last reset through a per-channel baseline, so a reset request
// zeroes the shown count while the meter's own over_events keep rising; a new alignment changes
// only the reference, and a new type rebuilds the meter and clears both.
TEST(EngineWorker, PpmAlignmentIsSetWithoutResetAndOversCountFromTheLastReset) {
    Rig rig;
    rig.showOnly({toolPpm});
    rig.prepare(48000.0, 2);
    // At 48 kHz, 0.1 s is 4800 samples, and a pulse every 480 samples on channels 0 and 1 gives 10
    // overs per channel.
    rig.feed(0.1, pulses);
    EXPECT_EQ(meters(rig).overs[0], 10);

    rig.vs.setSetting(rowPpmAlignment, 0);  // -12 dBFS
    rig.pass();
    ppm_config c{};
    ppm_get_config(rig.engine->ppmMeter, &c);
    EXPECT_EQ(c.reference_dbfs, -12.0);
    // The alignment change leaves the meter's count untouched.
    EXPECT_EQ(rig.engine->ppmMeter->ch[0].over_events, 10);  // not reset
    EXPECT_EQ(meters(rig).ppmAlignment, -12.0);

    // Reset requests are counters that a pass compares with seenPpmReset, so any number of
    // increments between passes gives one reset and the seen value catches up, here to 2.
    rig.engine->ppmResetRequests++;
    rig.engine->ppmResetRequests++;  // two requests, one reset
    rig.pass();
    EXPECT_EQ(rig.engine->seenPpmReset, 2);
    EXPECT_EQ(meters(rig).overs[0], 0);
    // 0.05 s is 2400 samples, so 5 more pulses per channel.
    rig.feed(0.05, pulses);
    EXPECT_EQ(meters(rig).overs[1], 5);
    // The meter now holds 10 + 5 = 15 while the shown count is 5, matching a baseline of 10
    // recorded at the reset.
    EXPECT_EQ(rig.engine->ppmMeter->ch[1].over_events, 15);  // the meter's own count goes on

    rig.vs.setSetting(rowPpmType, 1);  // DIN: reconfigured, counts cleared
    // Changing the type rebuilds the meter with scale 1 and zeroes its counts; the baselines are
    // cleared with it, since a baseline of 10 kept over a fresh count of 0 could not give the zero
    // shown.
    rig.pass();
    EXPECT_EQ(rig.engine->ppmMeter->config.scale, 1);
    EXPECT_EQ(rig.engine->ppmMeter->ch[1].over_events, 0);
    for (auto b : rig.engine->overBaseline) EXPECT_EQ(b, 0);
    const MeterSnapshot m = meters(rig);
    // Both the scale in use and the raw setting are published, here both 1.
    EXPECT_EQ(m.ppmScaleType, 1);
    EXPECT_EQ(m.ppmTypeSetting, 1);
    EXPECT_EQ(m.overs[1], 0);
}

// The loudness target is only re-sent to the display, keeping the integrated measurement; the mono
// rule changes the meter's dual-mono mode, which rebuilds it and restarts the measurement, after
// which the target must be sent again.
TEST(EngineWorker, MonoRuleReconfiguresLoudnessAndTheTargetIsOnlyResent) {
    Rig rig;
    rig.showOnly({toolLufs});
    rig.prepare(48000.0, 2);
    rig.feed(1.0, rig.sine(-20.0, 1000.0));
    // A pass that also reads the loudness results; one second of tone must show as one second
    // measured.
    rig.passReadingLoudness();
    EXPECT_NEAR(meters(rig).loudnessSeconds, 1.0, 1e-9);

    // Target index 2 is expected to show as -16 in the snapshot.
    rig.vs.setSetting(rowLufsTarget, 2);
    rig.passReadingLoudness();
    MeterSnapshot m = meters(rig);
    EXPECT_EQ(m.target, -16.0);
    EXPECT_NEAR(m.loudnessSeconds, 1.0, 1e-9);  // measurement kept

    rig.vs.setSetting(rowMonoRule, 1);
    rig.pass();
    loud_config lc{};
    loud_get_config(rig.engine->loudnessMeter, &lc);
    EXPECT_EQ(lc.dual_mono, 1);
    // The rebuilt meter starts integrating at once.
    EXPECT_TRUE(rig.engine->loudnessMeter->integrating.load());  // restarted
    rig.feed(0.05, rig.sine(-20.0, 1000.0), 480, false);
    rig.passReadingLoudness();
    m = meters(rig);
    // Only 50 ms of tone follows the rebuild, too little for a momentary reading, so an infinite
    // value shows that the earlier second was dropped.
    EXPECT_TRUE(std::isinf(m.momentary));  // the whole measurement restarted
    EXPECT_EQ(m.target, -16.0);            // re-sent after the reconfiguration
}

// Integration is held while the user pauses or, with Follow transport on, while a host that
// reports its transport is stopped; the snapshot names one cause, a user pause taking precedence,
// and integration resumes only once neither applies.
TEST(EngineWorker, PauseAndFollowTransportHoldIntegration) {
    Rig rig;
    rig.showOnly({toolLufs});
    rig.prepare(48000.0, 2);
    loud_meter* meter = rig.engine->loudnessMeter;
    ASSERT_TRUE(meter->integrating.load());

    // Follow transport (on by default) holds while the host is stopped.
    rig.engine->hostInfoPresent = true;
    rig.engine->hostPlaying = false;
    // The hold appears on the next pass after the flags change.
    rig.passReadingLoudness();
    EXPECT_FALSE(meter->integrating.load());
    MeterSnapshot m = meters(rig);
    EXPECT_TRUE(m.loudnessHeldByTransport);
    EXPECT_FALSE(m.loudnessPausedByUser);

    // Pause while the transport already holds: nothing changes in the meter.
    rig.engine->loudnessPaused = true;
    rig.passReadingLoudness();
    EXPECT_FALSE(meter->integrating.load());
    // With both causes present, loudnessHeld stays set and the meter stays stopped.
    EXPECT_TRUE(rig.engine->loudnessHeld);
    m = meters(rig);
    // Only one cause is reported, and the user pause wins over the transport.
    EXPECT_TRUE(m.loudnessPausedByUser);
    EXPECT_FALSE(m.loudnessHeldByTransport);

    // Resume while stopped keeps it held; playing releases it.
    rig.engine->loudnessPaused = false;
    rig.pass();
    // Lifting the pause leaves the stopped transport holding.
    EXPECT_FALSE(meter->integrating.load());
    rig.engine->hostPlaying = true;
    rig.pass();
    EXPECT_TRUE(meter->integrating.load());

    // Without Follow transport a stopped host does not hold.
    rig.vs.setSetting(rowFollowTransport, 0);
    rig.engine->hostPlaying = false;
    rig.pass();
    // With Follow transport off the stopped host no longer holds, but a user pause still does.
    EXPECT_TRUE(meter->integrating.load());
    rig.engine->loudnessPaused = true;
    rig.pass();
    EXPECT_FALSE(meter->integrating.load());
}

// A reset request clears the programme time and restarts integration, but while the user has
// paused, the meter stays held after the reset.
TEST(EngineWorker, LoudnessResetRestartsTheProgrammeUnlessHeld) {
    Rig rig;
    rig.showOnly({toolLufs});
    rig.prepare(48000.0, 2);
    rig.feed(1.0, rig.sine(-20.0, 1000.0));
    rig.engine->loudnessResetRequests++;
    rig.passReadingLoudness();
    // The reset and the read happen in the same pass, so the second of tone fed before is gone.
    EXPECT_EQ(meters(rig).loudnessSeconds, 0.0);
    EXPECT_TRUE(rig.engine->loudnessMeter->integrating.load());
    rig.feed(0.5, rig.sine(-20.0, 1000.0));
    rig.passReadingLoudness();
    // Only the half second fed after the reset counts.
    EXPECT_NEAR(meters(rig).loudnessSeconds, 0.5, 1e-9);

    rig.engine->loudnessPaused = true;
    rig.pass();
    rig.engine->loudnessResetRequests++;
    rig.pass();
    // Paused first, then reset: the hold outlasts the reset request.
    EXPECT_FALSE(rig.engine->loudnessMeter->integrating.load());
    EXPECT_TRUE(rig.engine->loudnessHeld);
}

// requestTransportReset counts a request and resets the VU and PPM meters at once; serviceRequests
// on the worker then restarts the analyser averages and bumps configGeneration without resetting
// those meters a second time, and the loudness programme restarts.
TEST(EngineWorker, TransportResetResetsEveryMeterAndRestartsTheAverage) {
    Rig rig;
    rig.showAll();
    // Average decay is expected to appear as cumulative averaging in the analysers; the counter
    // increment marks the spectrum settings as changed.
    rig.vs.decay = decayAverage;
    rig.vs.spectrumConfigCounter++;
    rig.prepare(48000.0, 2);
    // 0.5 s at 48 kHz is 24000 samples, room for 11 whole 2048-sample frames without overlap, so
    // the average has more than 10 frames to lose.
    rig.vs.setSetting(rowFftSize, 0);  // 2048: many frames per second
    rig.feed(0.5, rig.sine(-20.0, 1000.0));
    EXPECT_EQ(rig.engine->analysers[0]->config.averaging, SPEC_AVG_CUMULATIVE);
    EXPECT_GT(rig.engine->analysers[0]->avg_frames, 10);
    const int generation = rig.engine->configGeneration;
    const int vuResets = rig.engine->vuMeter->reset_live[0].load();
    const int ppmResets = rig.engine->ppmMeter->reset_live[0].load();

    // The audio thread asks the meters to reset at once; the worker does the rest.
    rig.engine->requestTransportReset();
    EXPECT_EQ(rig.engine->transportResetRequests.load(), 1);
    // The meters' reset counters rise during the request itself, before the worker runs.
    EXPECT_EQ(rig.engine->vuMeter->reset_live[0].load(), vuResets + 1);
    EXPECT_EQ(rig.engine->ppmMeter->reset_live[0].load(), ppmResets + 1);
    rig.engine->serviceRequests();
    EXPECT_EQ(rig.engine->analysers[0]->avg_frames, 0);
    EXPECT_EQ(rig.engine->analysers[1]->avg_frames, 0);
    EXPECT_EQ(rig.engine->configGeneration, generation + 1);
    // Unchanged after servicing: the worker does not reset these meters again.
    EXPECT_EQ(rig.engine->vuMeter->reset_live[0].load(), vuResets + 1);
    EXPECT_EQ(rig.engine->ppmMeter->reset_live[0].load(), ppmResets + 1);
    rig.passReadingLoudness();
    EXPECT_EQ(meters(rig).loudnessSeconds, 0.0);

    // Picking Avg again restarts the average too.
    rig.feed(0.2, rig.sine(-20.0, 1000.0));
    // Leaving Avg for Slow and then picking Avg again must start the average afresh, even with 0.2
    // s more tone fed in between.
    rig.vs.decay = decaySlow;
    rig.vs.spectrumConfigCounter++;
    rig.pass();
    rig.feed(0.2, rig.sine(-20.0, 1000.0));
    rig.vs.decay = decayAverage;
    rig.vs.spectrumConfigCounter++;
    rig.engine->applySpectrumConfig();
    EXPECT_EQ(rig.engine->analysers[0]->avg_frames, 0);
}

// In a six-channel layout the second analyser carries the sum until the LFE trace is turned on;
// turning it on restarts that analyser and its peak curve, leaves the first peak curve alone and
// bumps configGeneration, and hiding the spectrum turns it off again.
TEST(EngineWorker, LfeTraceOnResetsTheSecondAnalyserAndItsPeakCurve) {
    Rig rig;
    rig.vs.setSetting(rowLfeTrace, 0);
    rig.vs.decay = decayPeak;
    rig.prepare(48000.0, 6);
    rig.feed(0.2, rig.sine(-20.0, 50.0));
    EXPECT_FALSE(rig.engine->lfeTraceApplied);
    // With the trace off, only one spectrum channel is published.
    EXPECT_EQ(rig.engine->publishedSpectrum->channelCount, 1);
    // Both peak curves are marked at 5 so a reset of one can be told from the other.
    rig.engine->peakHold[1][0] = 5.0f;
    rig.engine->peakHold[0][0] = 5.0f;
    const int generation = rig.engine->configGeneration;

    rig.vs.setSetting(rowLfeTrace, 1);
    rig.engine->applySpectrumConfig();
    EXPECT_TRUE(rig.engine->lfeTraceApplied);
    EXPECT_TRUE(rig.engine->lfeTraceActive.load());
    // -300 is the floor a reset peak curve starts from.
    EXPECT_EQ(rig.engine->peakHold[1][0], -300.0f);
    EXPECT_EQ(rig.engine->peakHold[0][0], 5.0f);  // the sum's peak curve goes on
    EXPECT_EQ(rig.engine->configGeneration, generation + 1);
    // No samples pushed shows the second analyser was restarted.
    EXPECT_EQ(rig.engine->analysers[1]->samples_pushed.load(), 0);
    spec_config c{};
    spec_get_config(rig.engine->analysers[1], &c);
    // The LFE analyser's config has neither instant bands nor averaged peaks.
    EXPECT_FALSE(c.instant_bands);
    EXPECT_FALSE(c.average_for_peaks);

    // Hiding the spectrum takes the LFE trace away again.
    rig.showOnly({toolSpectrograph});
    // Showing only the spectrograph hides the spectrum, and one pass removes the trace.
    rig.pass();
    EXPECT_FALSE(rig.engine->lfeTraceApplied);
    EXPECT_FALSE(rig.engine->lfeTraceActive.load());
}

// A display reset request puts the peak curves back to the -300 floor and bumps configGeneration.
TEST(EngineWorker, DisplayResetRestartsThePeakCurves) {
    Rig rig;
    rig.vs.decay = decayPeak;
    rig.prepare(48000.0, 2);
    // A first pass runs before a value is planted, so the reset is the only thing that could clear
    // it.
    rig.pass();
    rig.engine->peakHold[0][3] = 1.0f;
    const int generation = rig.engine->configGeneration;
    rig.engine->displayResetRequests++;
    rig.pass();
    EXPECT_EQ(rig.engine->peakHold[0][3], -300.0f);
    EXPECT_EQ(rig.engine->configGeneration, generation + 1);
}

// Defaults give 31 third-octave bands from a 20 Hz label; a change of band resolution, FFT size
// and weighting reaches the analyser configs, rebuilds the band tables and bumps
// bandLayoutGeneration; averaged peaks are needed with a style showing raw bins or with peak
// tracking.
TEST(EngineWorker, SpectrumSettingsReachTheAnalysersAndTheBandTables) {
    Rig rig;
    rig.prepare(48000.0, 2);
    rig.pass();
    SpectrumSnapshot& s = *rig.engine->workingSpectrum;
    EXPECT_EQ(s.bandCount, 31);
    EXPECT_EQ(s.bandsPerOctave, 3);
    EXPECT_FLOAT_EQ(s.bandLabel[0], 20.0f);
    // Third-octave edges lie a factor 2^(1/6) from each centre, so the top frequency is the upper
    // edge of band 30, the last.
    EXPECT_NEAR(s.topFrequency, std::pow(2.0, 1.0 / 6.0) * s.bandCentre[30], 0.01);
    const int layout = rig.engine->bandLayoutGeneration;

    rig.vs.bands = bandsFortyEighth;
    rig.vs.setSetting(rowFftSize, 4);
    rig.vs.setSetting(rowPlotWeighting, 1);
    rig.pass();
    spec_config c{};
    spec_get_config(rig.engine->analysers[1], &c);
    // Row index 4 arrives as size code 5: the two numberings differ.
    EXPECT_EQ(c.size_code, 5);
    EXPECT_EQ(c.band_code, 7);
    EXPECT_EQ(c.weighting, 1);
    EXPECT_TRUE(c.average_curve);
    EXPECT_TRUE(c.average_for_peaks);  // style RTA + FFT
    EXPECT_TRUE(c.instant_bands);
    SpectrumSnapshot& w = *rig.engine->workingSpectrum;
    EXPECT_EQ(w.bandCount, 479);
    EXPECT_EQ(w.weighting, 1);
    EXPECT_EQ(rig.engine->bandLayoutGeneration, layout + 1);
    // bandNear picks the band closest to a frequency; about 0 dB near 1 kHz is expected for this
    // weighting.
    const int k1 = enginetest::bandNear(w, 1000.0);
    const int k100 = enginetest::bandNear(w, 100.0);
    EXPECT_NEAR(rig.engine->bandWeighting[k1], 0.0, 0.05);
    // Each band's weighting equals weighting_db at that band's centre.
    EXPECT_NEAR(rig.engine->bandWeighting[k100], weighting_db(1, w.bandCentre[k100]), 1e-6);

    // Style without raw bins and no peak tracking: no averaged peaks needed.
    rig.vs.style = styleLine;
    rig.vs.spectrumConfigCounter++;
    // A style without raw bins and no peak tracking needs no averaged peaks.
    rig.pass();
    spec_get_config(rig.engine->analysers[0], &c);
    EXPECT_FALSE(c.average_for_peaks);
    // Turning peak tracking on brings them back.
    rig.vs.setSetting(rowPeakTracking, 1);
    rig.pass();
    spec_get_config(rig.engine->analysers[0], &c);
    EXPECT_TRUE(c.average_for_peaks);
}

}  // namespace
