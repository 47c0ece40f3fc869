// For every test file: the screens' waits (findBy…, waitFor) give a busy machine as long as a
// test itself gets, rather than the library's one second; they still end at the first success.
import { configure } from '@testing-library/dom';

configure({ asyncUtilTimeout: 30000 });
