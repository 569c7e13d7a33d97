#pragma once
// The memory the running picture jobs may decode at once: picture_decode_budget()
// (runtime/machine_share.h), an eighth of the machine's memory, at least 1 GiB. A job takes what the work on its
// largest picture holds at its peak (picture_peak.h, from the headers of the file and of a watermark's logo, and the
// job's options) before its worker starts, and waits while the jobs already running hold
// too much. A job with a picture whose headers tell nothing takes the whole budget.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "engines/image/image_options.h"

namespace ruvo
{

// What a picture job's work holds, reckoned once from the headers of its inputs when it starts.
struct PictureWork {
    // Whether the work goes to a worker: anything that runs a network (a step of
    // image_steps.h that has one), encodes a format whose encoder is slow enough to need
    // a cancel that stops it (AVIF, image_formats.h), or whose work on an input holds
    // more than 128 MiB at its peak (picture_peak.h: every picture it decodes, the logo
    // of a watermark included, and every picture a step makes), or that reads a picture
    // whose header tells nothing. A job of ordinary photos runs here, where it costs no
    // worker start; four of them at once hold about half a gigabyte at most.
    bool in_worker = false;
    // The job's share of the budget: the pictures are done one after another, so what
    // its largest needs. A picture whose headers tell nothing may be as large as the
    // decoders take, more than the budget: its job takes all of it, so that it runs alone.
    std::uint64_t peak_bytes = 0;
};
PictureWork picture_work(const ImageOptions& options, const std::vector<std::string>& inputs);

// Takes `bytes` of the budget and holds them until the answer is dropped. Throws "this
// picture needs more memory than the app allows" for more than the whole budget, and
// Cancelled when the job is stopped while it waits.
std::shared_ptr<void> reserve_picture_memory(std::uint64_t bytes, std::stop_token stop);

// The decoded size of the picture in the file as its headers declare it (those an icon,
// a TIFF or a HEIF file points to included; engines/capture/picture_header.h); 0 when
// they tell nothing or declare more pixels than any decoder takes.
std::uint64_t declared_decoded_bytes(const std::filesystem::path& picture);

} // namespace ruvo
