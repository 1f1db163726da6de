import { mountApp } from '../mount'
mountApp('calendar')
