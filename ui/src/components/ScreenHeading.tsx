/** A screen's title with the line that says what it is for. */
export function ScreenHeading({ title, summary }: { title: string; summary: string }) {
  return (
    <div>
      <h1 className="text-2xl font-bold">{title}</h1>
      <p className="mt-1 text-muted-foreground">{summary}</p>
    </div>
  );
}
