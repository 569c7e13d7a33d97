import { useMemo, useState } from "react";
import { MediaScreen } from "../../shared/media/MediaScreen";
import { MediaDetail } from "./MediaDetail";
import { INITIAL_VIDEO_OPTIONS, normalizeVideoOptions, validateVideoOptions, type VideoOptions } from "./video.logic";
import { VideoOptionsPanel } from "./VideoOptionsPanel";

export function VideoScreen() {
  const [options, setOptions] = useState<VideoOptions>(INITIAL_VIDEO_OPTIONS);
  const sent = useMemo(() => normalizeVideoOptions(options), [options]);
  return (
    <MediaScreen
      tool="video"
      options={sent}
      problem={validateVideoOptions(options)}
      fileDetail={(path) => <MediaDetail path={path} />}
      reorderable={options.merge}
    >
      <VideoOptionsPanel options={options} onChange={setOptions} />
    </MediaScreen>
  );
}
