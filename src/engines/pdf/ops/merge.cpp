// All chosen PDFs one after another in one file.

#include "engines/pdf/ops/run.h"
#include "engines/pdf/pdf_options.h"
#include "engines/pdf/qpdf_args.h"
#include "engines/pdf/split_piece.h"
#include "engines/programs/qpdf.h"
#include "fs/outputs.h"

namespace ruvo
{

// qpdf writes the merged file in one go, as it writes a split's pieces, so its own bytes
// tell whether it is whole: reading it back with a second qpdf run would cost a program
// start more for no more certainty.
PdfOutputs MergeOp::run(const PdfRun& job) const
{
    TempFile temp = new_temp_output(job.output_dir);
    run_qpdf(qpdf_merge_args(job.inputs, temp.path()), job.stop);
    job.stop_if_cancelled();
    check_split_piece(temp.path(), job.output_dir);
    return {persist_unique_name(std::move(temp), job.output_dir, job.name("merged"), "pdf")};
}

} // namespace ruvo
