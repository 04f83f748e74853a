// Loads the schema and the app's documents and validates every document
// against the schema with graphql-js's standard rules.
import { readFileSync, readdirSync } from 'node:fs';
import { basename, join } from 'node:path';
import {
  Kind,
  NoUnusedFragmentsRule,
  buildASTSchema,
  parse,
  specifiedRules,
  validate,
  visit,
} from 'graphql';

export class GenerationError extends Error {
  constructor(messages) {
    super(messages.join('\n'));
    this.messages = messages;
  }
}

export function loadSchema(path) {
  const text = readFileSync(path, 'utf8');
  let ast;
  try {
    ast = parse(text);
  } catch (error) {
    throw new GenerationError([`${path}: ${error.message}`]);
  }
  try {
    // Builds and checks the SDL; then every type's own rules.
    const schema = buildASTSchema(ast);
    return { schema, ast };
  } catch (error) {
    throw new GenerationError([`${path}: ${error.message}`]);
  }
}

// The stored text of a document is the whole file but its final line feed:
// one line, tokens one blank apart. That text is sent byte for byte, so the
// form is checked here rather than trusted.
function storedText(path) {
  const raw = readFileSync(path, 'utf8');
  const problems = [];
  if (!raw.endsWith('\n') || raw.endsWith('\n\n')) problems.push('must end in exactly one line feed');
  const text = raw.endsWith('\n') ? raw.slice(0, -1) : raw;
  if (/[\n\r\t]/.test(text)) problems.push('must be a single line');
  if (/ {2}/.test(text)) problems.push('must have single blanks between tokens');
  if (/^ | $/.test(text)) problems.push('must not start or end with a blank');
  if (/\{(?! )|(?<! )\}/.test(text)) problems.push('must have a blank after "{" and before "}"');
  return { text, problems };
}

// Every nested selection set of an object starts by asking for __typename,
// which the runtime needs to decide type conditions.
function typenameProblems(definition) {
  const problems = [];
  const check = (selectionSet, where) => {
    const first = selectionSet.selections[0];
    if (!(first && first.kind === Kind.FIELD && first.name.value === '__typename' && !first.alias)) {
      problems.push(`the selection set of ${where} must ask for __typename first`);
    }
  };
  if (definition.kind === Kind.FRAGMENT_DEFINITION) check(definition.selectionSet, `fragment ${definition.name.value}`);
  visit(definition, {
    Field(node) {
      if (node.selectionSet) check(node.selectionSet, `field "${node.name.value}"`);
    },
  });
  return problems;
}

function spreadNames(node) {
  const names = [];
  visit(node, {
    FragmentSpread(spread) {
      if (!names.includes(spread.name.value)) names.push(spread.name.value);
    },
  });
  return names;
}

// Every fragment a definition needs, directly or through another fragment,
// each once, depth first in the order the spreads are written.
function fragmentClosure(definition, fragments, errors, where) {
  const list = [];
  const walk = (node) => {
    for (const name of spreadNames(node)) {
      if (list.includes(name)) continue;
      const fragment = fragments.get(name);
      if (!fragment) {
        errors.push(`${where}: unknown fragment "${name}"`);
        continue;
      }
      list.push(name);
      walk(fragment.definition);
    }
  };
  walk(definition);
  return list;
}

function formatErrors(file, errors) {
  return errors.map((error) => {
    const at = error.locations?.map((l) => `${l.line}:${l.column}`).join(', ');
    return `${file}${at ? `:${at}` : ''}: ${error.message}`;
  });
}

export function loadDocuments(directory, schema) {
  const errors = [];
  const fragments = new Map();
  const operations = [];
  const files = readdirSync(directory).filter((f) => f.endsWith('.graphql')).sort();
  for (const file of files) {
    const path = join(directory, file);
    const { text, problems } = storedText(path);
    errors.push(...problems.map((p) => `${file}: the document ${p}`));
    let document;
    try {
      document = parse(text, { noLocation: false });
    } catch (error) {
      errors.push(`${file}: ${error.message}`);
      continue;
    }
    if (document.definitions.length !== 1) {
      errors.push(`${file}: a document file holds exactly one definition`);
      continue;
    }
    const definition = document.definitions[0];
    const name = definition.name?.value;
    if (!name) {
      errors.push(`${file}: the definition must be named`);
      continue;
    }
    if (name !== basename(file, '.graphql')) errors.push(`${file}: the file must be named ${name}.graphql`);
    errors.push(...typenameProblems(definition).map((p) => `${file}: ${p}`));
    const entry = { name, file, text, definition };
    if (definition.kind === Kind.FRAGMENT_DEFINITION) {
      if (fragments.has(name)) errors.push(`${file}: fragment ${name} is defined twice`);
      fragments.set(name, entry);
    } else if (definition.kind === Kind.OPERATION_DEFINITION) {
      if (definition.operation === 'subscription') errors.push(`${file}: subscriptions are not supported`);
      operations.push(entry);
    } else {
      errors.push(`${file}: only operations and fragments belong here`);
    }
  }
  if (operations.some((a, i) => operations.findIndex((b) => b.name === a.name) !== i)) {
    errors.push('two operations share a name');
  }

  const used = new Set();
  for (const operation of operations) {
    operation.fragments = fragmentClosure(operation.definition, fragments, errors, operation.file);
    operation.fragments.forEach((name) => used.add(name));
    operation.queryDocument = [operation.text, ...operation.fragments.map((n) => fragments.get(n).text)].join('\n');
    errors.push(...formatErrors(operation.file, validate(schema, parse(operation.queryDocument), specifiedRules)));
  }
  // A fragment is checked on its own too, so an error in it names its file.
  const rulesForFragments = specifiedRules.filter((rule) => rule !== NoUnusedFragmentsRule);
  for (const fragment of fragments.values()) {
    if (!used.has(fragment.name)) errors.push(`${fragment.file}: fragment ${fragment.name} is spread by no operation`);
    fragment.fragments = fragmentClosure(fragment.definition, fragments, errors, fragment.file);
    const text = [fragment.text, ...fragment.fragments.map((n) => fragments.get(n).text)].join('\n');
    errors.push(...formatErrors(fragment.file, validate(schema, parse(text), rulesForFragments)));
  }
  if (errors.length) throw new GenerationError(errors);
  return { fragments, operations };
}
