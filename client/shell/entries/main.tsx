import { mountApp } from '../mount'
mountApp('app')
