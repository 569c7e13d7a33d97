import { ToolPage, type ToolPageProps } from "../../tool/ToolPage";
import { ToolScreen } from "../../tool/ToolScreen";

/** A media tool's screen: its page starts the jobs while the options show no problem. */
export function MediaScreen({ tool, problem, ...page }: Omit<ToolPageProps, "canStart"> & { problem: string | null }) {
  return (
    <ToolScreen tool={tool}>
      <ToolPage tool={tool} canStart={problem === null} {...page} />
    </ToolScreen>
  );
}
