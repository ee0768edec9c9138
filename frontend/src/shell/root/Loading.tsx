// What a screen shows while its code loads.
export const Loading = ({ text }: { text: string }) => (
  <div className="nuvra-shell__loading" role="status">
    {text}
  </div>
);
