import { useState } from "react";
import { MediaScreen } from "../../shared/media/MediaScreen";
import { INITIAL_COMPRESS_OPTIONS, validateCompressOptions, type CompressOptions } from "./compress.logic";
import { CompressEstimateLine, CompressResultLine } from "./CompressLines";
import { CompressOptionsPanel } from "./CompressOptionsPanel";

export function CompressScreen() {
  const [options, setOptions] = useState<CompressOptions>(INITIAL_COMPRESS_OPTIONS);
  const [files, setFiles] = useState<readonly string[]>([]);
  return (
    <MediaScreen
      tool="compress"
      options={options}
      problem={validateCompressOptions(options)}
      fileDetail={(path) => <CompressEstimateLine path={path} options={options} />}
      jobDetail={(job) => <CompressResultLine job={job} />}
      onFilesChange={setFiles}
    >
      <CompressOptionsPanel options={options} onChange={setOptions} firstFile={files[0]} />
    </MediaScreen>
  );
}
