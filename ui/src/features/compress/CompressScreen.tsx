import { useState } from "react";
import { ToolPage } from "../../tool/ToolPage";
import { ToolScreen } from "../../tool/ToolScreen";
import { INITIAL_COMPRESS_OPTIONS, validateCompressOptions, type CompressOptions } from "./compress.logic";
import { CompressEstimateLine, CompressResultLine } from "./CompressLines";
import { CompressOptionsPanel } from "./CompressOptionsPanel";

export function CompressScreen() {
  const [options, setOptions] = useState<CompressOptions>(INITIAL_COMPRESS_OPTIONS);
  return (
    <ToolScreen tool="compress">
      <ToolPage
        tool="compress"
        options={options}
        canStart={validateCompressOptions(options) === null}
        fileDetail={(path) => <CompressEstimateLine path={path} options={options} />}
        jobDetail={(job) => <CompressResultLine job={job} />}
      >
        <CompressOptionsPanel options={options} onChange={setOptions} />
      </ToolPage>
    </ToolScreen>
  );
}
