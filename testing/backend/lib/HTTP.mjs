// What the handlers share of HTTP: answers as values, the media type of a
// request, and form bodies read as a strict server reads them.

export class Answer {
  constructor(status, body = null, headers = {}) {
    this.status = status;
    this.body = body;
    this.headers = headers;
  }
}

export function json(status, value, headers = {}) {
  return new Answer(status, JSON.stringify(value), { 'Content-Type': 'application/json', ...headers });
}

// An OAuth error answer (RFC 6749 section 5.2), never kept by a cache.
export function oauthError(status, error, description) {
  const body = { error };
  if (description) body.error_description = description;
  return json(status, body, { 'Cache-Control': 'no-store' });
}

export class RequestError extends Error {
  constructor(answer) {
    super(answer.body ?? String(answer.status));
    this.answer = answer;
  }
}

export function mediaType(request) {
  return String(request.headers['content-type'] ?? '').split(';')[0].trim().toLowerCase();
}

// The fields of a form body; a field given twice is refused (RFC 6749
// section 3.2), as is a body that is not valid UTF-8.
export function readForm(request, refuse) {
  if (mediaType(request) !== 'application/x-www-form-urlencoded') {
    throw new RequestError(refuse('the body must be application/x-www-form-urlencoded'));
  }
  let text;
  try {
    text = new TextDecoder('utf-8', { fatal: true }).decode(request.body);
  } catch {
    throw new RequestError(refuse('the body is not UTF-8'));
  }
  const fields = new Map();
  for (const [name, value] of new URLSearchParams(text)) {
    if (fields.has(name)) throw new RequestError(refuse(`the field "${name}" is given more than once`));
    fields.set(name, value);
  }
  return fields;
}

// The JSON object of a request body, or a refusal.
export function readJSONObject(request, refuse) {
  const type = mediaType(request);
  if (type !== 'application/json') throw new RequestError(refuse('the body must be application/json'));
  let value;
  try {
    value = JSON.parse(new TextDecoder('utf-8', { fatal: true }).decode(request.body));
  } catch {
    throw new RequestError(refuse('the body is not JSON'));
  }
  if (value === null || typeof value !== 'object' || Array.isArray(value)) {
    throw new RequestError(refuse('the body is not a JSON object'));
  }
  return value;
}

// Every value of one header field, however many times the request gave it.
export function headerValues(request, name) {
  const values = [];
  const raw = request.rawHeaders;
  for (let i = 0; i < raw.length; i += 2) {
    if (raw[i].toLowerCase() === name) values.push(raw[i + 1]);
  }
  return values;
}
