import { useState } from "react";
import { ScreenHeading } from "../../components/ScreenHeading";
import { textFor } from "../../texts/texts.logic";
import { ToolPage } from "../../tool/ToolPage";
import { INITIAL_COMPRESS_OPTIONS, validateCompressOptions, type CompressOptions } from "./compress.logic";
import { CompressEstimateLine, CompressResultLine } from "./CompressLines";
import { CompressOptionsPanel } from "./CompressOptionsPanel";

export function CompressScreen() {
  const [options, setOptions] = useState<CompressOptions>(INITIAL_COMPRESS_OPTIONS);
  return (
    <section className="mx-auto max-w-3xl space-y-4 p-6" data-screen="compress">
      <ScreenHeading title={textFor("tools.compress.name")} summary={textFor("tools.compress.summary")} />
      <ToolPage
        tool="compress"
        options={options}
        canStart={validateCompressOptions(options) === null}
        fileDetail={(path) => <CompressEstimateLine path={path} options={options} />}
        jobDetail={(job) => <CompressResultLine job={job} />}
      >
        <CompressOptionsPanel options={options} onChange={setOptions} />
      </ToolPage>
    </section>
  );
}
