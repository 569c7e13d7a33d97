// ruvo-job-worker: one job's in-process work (PDFium, the picture codecs, the networks)
// in a process of its own, so that a crash there ends that job only.
#include "app/job_engines/job_worker_main.h"

int main(int argc, char** argv)
{
    return ruvo::run_job_worker(argc, argv);
}
