import { Star } from "lucide-react";
import { shell } from "../../bridge/api/shell";
import { Button } from "../../components/controls";
import { useSettingsStore } from "../../stores/settings";
import { textFor } from "../../texts/texts.logic";
import { NoticeBar } from "./NoticeBar";

const REVIEW_PAGE = "https://www.trustpilot.com/evaluate/ruvotools.com";
const JOBS_BEFORE_ASKING = 5;

/** Asks once for a review, after the user's fifth successful job. */
export function ReviewBanner() {
  const successfulJobs = useSettingsStore((s) => s.successfulJobs);
  const asked = useSettingsStore((s) => s.reviewAsked);
  const setAsked = useSettingsStore((s) => s.setReviewAsked);
  if (asked || successfulJobs < JOBS_BEFORE_ASKING) return null;

  const leaveReview = () => {
    setAsked();
    void shell.openUrl(REVIEW_PAGE).catch(() => {});
  };
  return (
    <NoticeBar className="bg-muted" onClose={setAsked} closeLabel={textFor("notices.notNow")} testId="review-banner">
      <Star size={16} aria-hidden="true" className="shrink-0 text-amber-500" />
      <span>{textFor("notices.review")}</span>
      <Button variant="outline" className="py-1" onClick={leaveReview}>
        {textFor("notices.leaveReview")}
      </Button>
    </NoticeBar>
  );
}
