/*
 * Drains a decoder into one interleaved vector, and copies files for the decoder tests.
 */
#include "support/decoders_fixtures.h"

#include <sndfile.h>

#include <filesystem>

#include "engine/decoder.h"

namespace fixtures {

std::vector<float> readAllStereo(engine_decoder* d, int64_t block)
{
    std::vector<float> all;
    std::vector<float> buf(2 * block);
    for (;;) {
        // Zero and negative results both end the loop, so after an error the caller still gets the
        // frames read before it.
        int64_t got = engine_decoder_read_stereo(d, buf.data(), block);
        if (got <= 0)
            break;
        all.insert(all.end(), buf.begin(), buf.begin() + 2 * got);
    }
    return all;
}

bool copyFile(const std::string& from, const std::string& to)
{
    std::error_code ec;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
    return !ec;
}

} // namespace fixtures
