#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

#if ! JUCE_USE_SIMD
 #error "The band splitter runs in SIMD lanes: build with JUCE_USE_SIMD"
#endif

/** Splits each sample into SUB, LOW, MID and HIGH with three fourth-order Linkwitz-Riley
    crossovers arranged as a tree (the median first, then the lowest on the lower half and the
    highest on the upper half), weights the bands with their gains and sums them.

    Both channels and the two second-level filters run side by side in SIMD lanes. Each lane is
    the same topology-preserving-transform section as juce::dsp::LinkwitzRileyFilter, with the
    same coefficients and the same order of operations, so the output is that filter's.
*/
class KavolineBandSplitter
{
public:
    using Lanes = juce::dsp::SIMDRegister<float>;
    static_assert (Lanes::size() >= 4, "four lanes needed: two channels times two filters");

    /** A crossover's cutoff and coefficients, computed exactly as JUCE's filter computes them. */
    class CrossoverFilter
    {
    public:
        void setSampleRate (double newSampleRate);
        void setCutoffFrequency (float hz);
        float getCutoffFrequency() const noexcept { return cutoff; }

        float g = 0.0f, R2 = 0.0f, h = 0.0f;

    private:
        void update();

        double sampleRate = 44100.0;
        float cutoff = 2000.0f;
    };

    /** Two cascaded state-variable sections of a fourth-order Linkwitz-Riley filter, one per lane. */
    struct Section
    {
        Lanes g, R2g, h, R2;         // R2g = R2 + g, as the filter forms it per sample
        Lanes s1, s2, s3, s4;

        void setCoefficients (const std::array<const CrossoverFilter*, Lanes::size()>& filters) noexcept;

        /** One sample per lane: the low-pass and the high-pass output of the same input. */
        void process (Lanes x, Lanes& low, Lanes& high) noexcept
        {
            const auto yH = (x - R2g * s1 - s2) * h;
            const auto yB = g * yH + s1;
            s1 = g * yH + yB;
            const auto yL = g * yB + s2;
            s2 = g * yB + yL;

            const auto yH2 = (yL - R2g * s3 - s4) * h;
            const auto yB2 = g * yH2 + s3;
            s3 = g * yH2 + yB2;
            const auto yL2 = g * yB2 + s4;
            s4 = g * yB2 + yL2;

            low = yL2;
            high = yL - R2 * yB + yH - yL2;
        }
    };

    /** The whole tree as the sample loop holds it. Lanes of the first level: (L, L, R, R) through
        the median crossover; of the second level: (L lower half, L upper half, R lower half,
        R upper half) through the lowest and the highest crossover. */
    struct Tree
    {
        Section first, second;
        Lanes lowerHalf, upperHalf;   // masks picking the second level's inputs

        /** Splits one stereo sample and sums the bands with gains laid out as (g0, g2, g0, g2)
            and (g1, g3, g1, g3). */
        void splitAndSum (float& left, float& right, Lanes gainsSubMid, Lanes gainsLowHigh) noexcept
        {
            Lanes subMid, lowHigh;
            splitAndSum (left, right, gainsSubMid, gainsLowHigh, subMid, lowHigh);
        }

        /** The same, handing out the bands before their gains too. */
        void splitAndSum (float& left, float& right, Lanes gainsSubMid, Lanes gainsLowHigh, Lanes& subMid, Lanes& lowHigh) noexcept
        {
            Lanes lower, upper;
            first.process (lanes (left, left, right, right), lower, upper);
            second.process (lower * lowerHalf + upper * upperHalf, subMid, lowHigh);

            const auto weightedSubMid = subMid * gainsSubMid;
            const auto weightedLowHigh = lowHigh * gainsLowHigh;
            const auto pairs = weightedSubMid + weightedLowHigh;

            // ((sub + low) + mid) + high per channel, the order of the scalar sum.
            left = (pairs.get (0) + weightedSubMid.get (1)) + weightedLowHigh.get (1);
            right = (pairs.get (2) + weightedSubMid.get (3)) + weightedLowHigh.get (3);
        }
    };

    /** Lanes from four values (further lanes, if the register has more, are 0). */
    static Lanes lanes (float a, float b, float c, float d) noexcept
    {
        alignas (Lanes::SIMDRegisterSize) float values[Lanes::size()] {};
        values[0] = a;
        values[1] = b;
        values[2] = c;
        values[3] = d;
        return Lanes::fromRawArray (values);
    }

    //==============================================================================
    /** Clears the filter states of both channels for this sample rate. */
    void prepare (double sampleRate);
    void reset();

    /** Notes the crossovers that moved by more than 0.1 Hz since last noted; true if any did. */
    bool noteCrossoverChanges (float c1, float c2, float c3);

    /** Cutoffs from the three crossovers in any order: median, lowest, highest; each kept below Nyquist. */
    void assignCrossoverCutoffs (float c1, float c2, float c3);

    /** Puts the right channel's filter states of `before` back: a mono block leaves them alone. */
    void keepRightChannel (const Tree& before) noexcept;

    CrossoverFilter midSplitFilter, lowSplitFilter, highSplitFilter;
    std::array<float, 3> lastCrossovers { 0.0f, 0.0f, 0.0f };
    Tree tree;

private:
    void loadCoefficients() noexcept;

    double sampleRate = 44100.0;
};
