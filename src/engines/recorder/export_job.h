#pragma once
// The export of an edited recording: the kept parts, at their speeds and silenced where
// asked, between the optional title cards, in one new MP4 beside nothing else.

#include "engines/recorder/export_options.h"
#include "jobs/engine.h"

namespace ruvo
{

// Probes the recording (the job's first input), runs one FFmpeg pass with progress
// against the output's expected length (once more with the software encoder when a
// graphics card's encoder fails) and moves the result to "{stem} (edited).mp4", or the
// first free numbered name, in the output folder. Throws EngineError; a stop kills
// FFmpeg. The work folder and the temporary output never outlive the job.
JobOutputs run_export_job(const ExportOptions& options, JobContext& job);

// The queue's engine of the kind "recorder": one job per recording.
JobEngine recorder_job_engine();

} // namespace ruvo
