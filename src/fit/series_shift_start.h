#pragma once
// Where the sites' shifts and drifts of a series fit start when the drift is free: read off
// the resolved lines of the slow-exchange spectra, not taken from the spin-system file.
//
// A user reads a file's shifts off one spectrum, often at another temperature than the
// fit's reference, and the lines drift; a file a few hertz off leaves the global fit to
// find the sites' positions from lines only a hertz or two wide, where a local minimiser
// started from the file can stay beside the line it should sit on. The lines of a spectrum
// in slow exchange show each site's position directly: each such spectrum is fitted on its
// own with every site's shift free (a scan of the common offset, a scan of each site within
// half the distance to its nearest neighbour, then a least-squares fit of the shifts and
// the rate from there), and a straight line through each site's positions against
// temperature gives its shift at the reference temperature and its drift. With per-spectrum
// offsets, only the sites' positions relative to their mean enter the lines, and each
// spectrum's offset starts at the common position that fits it best.
//
// Measured on two N-methyl lines 22 Hz apart and 1.6 Hz wide under 1 % noise, it finds
// each line within 0.1 Hz and the rate within 10 % from a file whose shifts are up to
// 10 Hz off; a file that puts two sites more than half their distance from their lines
// can send a site to its neighbour's line, and the file's own start remains for that.
//
// Cost: about 250 model spectra per slow-exchange spectrum and a scan of some 100 for each
// other one, on the budget's threads: about a tenth of a second for ten spectra of 4096
// points of two sites on one thread.

#include <cstddef>
#include <vector>

#include "core/spin_system.h"
#include "fit/rate_fit.h"
#include "fit/series_fit.h"
#include "fit/series_model.h"

namespace vorlamm {

// A spectrum counts as in slow exchange, with its lines resolved, when the rate fitted
// with its sites' shifts lies below this fraction of the coalescence rate pi |dnu| / sqrt(2)
// of its two closest sites: there each line still stands on its own, broadened by less
// than its distance to the next.
inline constexpr double kResolvedFraction = 0.6;

// Where one spectrum shows its sites.
struct SitePositions {
  std::vector<double> positions;  // Hz added to each site's frequency in the file
  double rate = 0;                // s^-1, fitted with them
  bool resolved = false;          // the rate lies in slow exchange for the sites found
};

// Reads each site's position in `spectrum`: scans at a rate deep in slow exchange, then
// a least-squares fit of every site's shift and the rate from there (extra width none,
// scale and baseline solved exactly), the residuals divided by `noiseLevel`. Throws
// FitCancelled when `progress` asks the fit to stop.
SitePositions readSitePositions(const SpinSystemFile& system, const SeriesSpectrum& spectrum, double noiseLevel,
                                FitProgress* progress);

// Sets p's drift block, and with per-spectrum offsets each spectrum's offset, from the
// resolved lines of the slow-exchange spectra: those from the lowest temperature up that
// show their lines resolved. Leaves p as it is when the lowest does not. `singles` are
// the spectra's rates fitted on their own; the work runs on `workers` threads.
void startShiftsFromData(const SeriesSpectrumModel& model, const SpinSystemFile& system,
                         const std::vector<SeriesSpectrum>& spectra, const std::vector<RateFitResult>& singles,
                         const std::vector<double>& noiseLevels, int workers, FitProgress* progress,
                         SeriesParameters& p);

}  // namespace vorlamm
