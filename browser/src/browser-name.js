// The browser's name as the application's pairing dialog shows it.
export function browserName(agent = globalThis.navigator?.userAgent ?? '') {
  if (/Firefox\//.test(agent)) return 'Firefox';
  const brands = globalThis.navigator?.userAgentData?.brands ?? [];
  for (const wanted of ['Google Chrome', 'Microsoft Edge', 'Brave', 'Opera', 'Vivaldi']) {
    if (brands.some((brand) => brand.brand === wanted)) return wanted;
  }
  if (/Edg\//.test(agent)) return 'Microsoft Edge';
  if (/Chrome\//.test(agent) && brands.some((brand) => brand.brand === 'Google Chrome')) return 'Google Chrome';
  return 'Chromium';
}
