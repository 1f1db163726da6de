#pragma once
// Loudness of a whole audio file as delivery checks read it (EBU R128 / ITU-R BS.1770):
// integrated loudness, loudness range and the true peak of each channel, measured over every
// sample in the file's own channels and sample rate. The page's analysis signal (a mono mix of
// the first minutes at 44.1 kHz) would read low for wide or long masters, so the service
// measures the stored file itself.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vaelo::server {

struct Loudness {
  double integratedLufs = 0;        // -inf (silence) is reported as none by the caller
  double rangeLu = 0;
  std::vector<double> truePeakDbtp;  // one per channel
  int channels = 0;
  int sampleRate = 0;
};

// None when the file cannot be decoded; `error` then says why.
std::optional<Loudness> measureLoudness(const std::filesystem::path& file, std::string* error = nullptr);

}  // namespace vaelo::server
