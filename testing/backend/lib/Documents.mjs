// The app's GraphQL documents, as the app sends them: an operation's own
// text followed, one line feed apart, by every fragment it needs (directly
// or through another fragment), each once, depth first in the order the
// spreads are written. These are the only queries the API accepts.
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { Kind, parse, specifiedRules, validate, visit } from 'graphql';

function spreads(node) {
  const names = [];
  visit(node, {
    FragmentSpread(spread) {
      if (!names.includes(spread.name.value)) names.push(spread.name.value);
    },
  });
  return names;
}

// Operation name -> { text, document, kind }: the text sent byte for byte,
// parsed and validated against the schema once, here.
export function loadDocuments(folder, schema) {
  const fragments = new Map();
  const operations = [];
  for (const file of readdirSync(folder).filter((f) => f.endsWith('.graphql')).sort()) {
    const text = readFileSync(join(folder, file), 'utf8').replace(/\n$/, '');
    const definition = parse(text).definitions[0];
    if (definition.kind === Kind.FRAGMENT_DEFINITION) fragments.set(definition.name.value, { text, definition });
    else operations.push({ name: definition.name.value, kind: definition.operation, text, definition });
  }
  const documents = new Map();
  for (const operation of operations) {
    const needed = [];
    const walk = (node) => {
      for (const name of spreads(node)) {
        if (needed.includes(name)) continue;
        needed.push(name);
        walk(fragments.get(name).definition);
      }
    };
    walk(operation.definition);
    const text = [operation.text, ...needed.map((name) => fragments.get(name).text)].join('\n');
    const document = parse(text);
    const errors = validate(schema, document, specifiedRules);
    if (errors.length) throw new Error(`${operation.name}: ${errors.map((e) => e.message).join('; ')}`);
    documents.set(operation.name, { text, document, kind: operation.kind });
  }
  return documents;
}
