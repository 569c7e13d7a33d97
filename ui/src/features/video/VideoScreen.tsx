import { useMemo, useState } from "react";
import { ToolPage } from "../../tool/ToolPage";
import { ToolScreen } from "../../tool/ToolScreen";
import { MediaDetail } from "./MediaDetail";
import { INITIAL_VIDEO_OPTIONS, normalizeVideoOptions, validateVideoOptions, type VideoOptions } from "./video.logic";
import { VideoOptionsPanel } from "./VideoOptionsPanel";

export function VideoScreen() {
  const [options, setOptions] = useState<VideoOptions>(INITIAL_VIDEO_OPTIONS);
  const sent = useMemo(() => normalizeVideoOptions(options), [options]);
  return (
    <ToolScreen tool="video">
      <ToolPage
        tool="video"
        options={sent}
        canStart={validateVideoOptions(options) === null}
        fileDetail={(path) => <MediaDetail path={path} />}
        reorderable={options.merge}
      >
        <VideoOptionsPanel options={options} onChange={setOptions} />
      </ToolPage>
    </ToolScreen>
  );
}
